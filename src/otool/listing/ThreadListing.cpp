#include <array>

#include "otool/listing/Listings.h"
#include "otool/macho/MachOFormat.h"

namespace obrelle::listing {

using namespace obrelle::macho;

namespace {

// The register state that follows a flavor and count. A state cut short by the end of the
// command reads as zeros from there on.
template <std::size_t Size>
struct State {
  std::array<unsigned char, Size> raw{};
  bool swapped = false;
  template <typename Word>
  Word at(std::size_t offset) const {
    return *ByteView(std::span<const unsigned char>(raw.data(), raw.size()), swapped).read<Word>(offset);
  }
};

template <std::size_t Size>
State<Size> takeState(const ByteView& bytes, std::uint64_t& position) {
  State<Size> state;
  state.swapped = bytes.swapped();
  const std::uint64_t left = bytes.size() - position;
  const std::uint64_t take = left < Size ? left : Size;
  bytes.copyOut(position, take, state.raw.data());
  position += take;
  return state;
}

void reg32(TextBuffer& out, std::string_view label, std::uint32_t value) {
  out << label;
  out.hex(value, 8);
}

void reg64(TextBuffer& out, std::string_view label, std::uint64_t value) {
  out << label;
  out.hex(value, 16);
}

void printX86State32(const State<64>& state, TextBuffer& out) {
  std::uint32_t r[16];
  for (std::size_t i = 0; i < 16; ++i) r[i] = state.at<std::uint32_t>(i * 4);
  // eax ebx ecx edx edi esi ebp esp ss eflags eip cs ds es fs gs
  reg32(out, "\t    eax ", r[0]), reg32(out, " ebx    ", r[1]), reg32(out, " ecx ", r[2]), reg32(out, " edx ", r[3]);
  out << '\n';
  reg32(out, "\t    edi ", r[4]), reg32(out, " esi    ", r[5]), reg32(out, " ebp ", r[6]), reg32(out, " esp ", r[7]);
  out << '\n';
  reg32(out, "\t    ss  ", r[8]), reg32(out, " eflags ", r[9]), reg32(out, " eip ", r[10]), reg32(out, " cs  ", r[11]);
  out << '\n';
  reg32(out, "\t    ds  ", r[12]), reg32(out, " es     ", r[13]), reg32(out, " fs  ", r[14]),
      reg32(out, " gs  ", r[15]);
  out << '\n';
}

void printX86State64(const State<168>& state, TextBuffer& out) {
  std::uint64_t r[21];
  for (std::size_t i = 0; i < 21; ++i) r[i] = state.at<std::uint64_t>(i * 8);
  // rax rbx rcx rdx rdi rsi rbp rsp r8 .. r15 rip rflags cs fs gs
  reg64(out, "   rax  ", r[0]), reg64(out, " rbx ", r[1]), reg64(out, " rcx  ", r[2]);
  out << '\n';
  reg64(out, "   rdx  ", r[3]), reg64(out, " rdi ", r[4]), reg64(out, " rsi  ", r[5]);
  out << '\n';
  reg64(out, "   rbp  ", r[6]), reg64(out, " rsp ", r[7]), reg64(out, " r8   ", r[8]);
  out << '\n';
  reg64(out, "    r9  ", r[9]), reg64(out, " r10 ", r[10]), reg64(out, " r11  ", r[11]);
  out << '\n';
  reg64(out, "   r12  ", r[12]), reg64(out, " r13 ", r[13]), reg64(out, " r14  ", r[14]);
  out << '\n';
  reg64(out, "   r15  ", r[15]), reg64(out, " rip ", r[16]);
  out << '\n';
  reg64(out, "rflags  ", r[17]), reg64(out, " cs  ", r[18]), reg64(out, " fs   ", r[19]);
  out << '\n';
  reg64(out, "    gs  ", r[20]);
  out << '\n';
}

void printArmState32(const State<68>& state, TextBuffer& out) {
  std::uint32_t r[17];
  for (std::size_t i = 0; i < 17; ++i) r[i] = state.at<std::uint32_t>(i * 4);
  reg32(out, "\t    r0  ", r[0]), reg32(out, " r1     ", r[1]), reg32(out, " r2  ", r[2]), reg32(out, " r3  ", r[3]);
  out << '\n';
  reg32(out, "\t    r4  ", r[4]), reg32(out, " r5     ", r[5]), reg32(out, " r6  ", r[6]), reg32(out, " r7  ", r[7]);
  out << '\n';
  reg32(out, "\t    r8  ", r[8]), reg32(out, " r9     ", r[9]), reg32(out, " r10 ", r[10]), reg32(out, " r11 ", r[11]);
  out << '\n';
  reg32(out, "\t    r12 ", r[12]), reg32(out, " sp     ", r[13]), reg32(out, " lr  ", r[14]),
      reg32(out, " pc  ", r[15]);
  out << '\n';
  reg32(out, "\t   cpsr ", r[16]);
  out << '\n';
}

void printArmState64(const State<272>& state, TextBuffer& out) {
  // x0 .. x28, fp, lr, sp, pc as 64-bit words, then cpsr and a padding word.
  static constexpr const char* kLabels[33] = {
      "\t    x0  ", " x1  ", " x2  ", "\t    x3  ", " x4  ", " x5  ", "\t    x6  ", " x7  ", " x8  ",
      "\t    x9  ", " x10 ", " x11 ", "\t    x12 ", " x13 ", " x14 ", "\t    x15 ", " x16 ", " x17 ",
      "\t    x18 ", " x19 ", " x20 ", "\t    x21 ", " x22 ", " x23 ", "\t    x24 ", " x25 ", " x26 ",
      "\t    x27 ", " x28 ", "  fp ", "\t     lr ", " sp  ", "  pc "};
  for (std::size_t i = 0; i < 33; ++i) {
    reg64(out, kLabels[i], state.at<std::uint64_t>(i * 8));
    if (i % 3 == 2) out << '\n';
  }
  reg32(out, "\t   cpsr ", state.at<std::uint32_t>(33 * 8));
  out << '\n';
}

void printCount(TextBuffer& out, std::uint32_t count, std::uint32_t expected, std::string_view name,
                std::string_view mismatchName) {
  out << "      count ";
  if (count == expected) {
    out << name << '\n';
  } else {
    out.dec(count) << " (not " << mismatchName << ")\n";
  }
}

}  // namespace

void printThread(const LoadCommandRecord& record, std::uint32_t cputype, TextBuffer& out) {
  out << (record.cmd == kLcThread ? "        cmd LC_THREAD\n" : "        cmd LC_UNIXTHREAD\n");
  out << "    cmdsize ";
  out.dec(record.cmdsize) << (record.cmdsize < 16 ? " Incorrect size\n" : "\n");

  const ByteView& bytes = record.bytes;
  const std::uint64_t end = bytes.size();
  std::uint64_t position = sizeof(ThreadCommand);
  // Each pass takes at least the flavor and count words or ends the walk.
  while (position < end) {
    std::uint32_t flavor = 0, count = 0;
    if (end - position > 4) {
      flavor = *bytes.read<std::uint32_t>(position);
      position += 4;
    } else {
      position = end;
    }
    if (end - position > 4) {
      count = *bytes.read<std::uint32_t>(position);
      position += 4;
    } else {
      position = end;
    }
    if (cputype == kCpuTypeX86 && flavor == kX86ThreadState32) {
      out << "     flavor i386_THREAD_STATE\n";
      printCount(out, count, kX86ThreadState32Count, "i386_THREAD_STATE_COUNT", "x86_THREAD_STATE32_COUNT");
      printX86State32(takeState<64>(bytes, position), out);
    } else if (cputype == kCpuTypeX86_64 && flavor == kX86ThreadState64) {
      out << "     flavor x86_THREAD_STATE64\n";
      printCount(out, count, kX86ThreadState64Count, "x86_THREAD_STATE64_COUNT", "x86_THREAD_STATE64_COUNT");
      printX86State64(takeState<168>(bytes, position), out);
    } else if (cputype == kCpuTypeArm && flavor == kArmThreadState) {
      out << "     flavor ARM_THREAD_STATE\n";
      printCount(out, count, kArmThreadStateCount, "ARM_THREAD_STATE_COUNT", "ARM_THREAD_STATE_COUNT");
      printArmState32(takeState<68>(bytes, position), out);
    } else if ((cputype == kCpuTypeArm64 || cputype == kCpuTypeArm64_32) && flavor == kArmThreadState64) {
      out << "     flavor ARM_THREAD_STATE64\n";
      printCount(out, count, kArmThreadState64Count, "ARM_THREAD_STATE64_COUNT", "ARM_THREAD_STATE64_COUNT");
      printArmState64(takeState<272>(bytes, position), out);
    } else {
      const bool knownCpu = cputype == kCpuTypeX86 || cputype == kCpuTypeX86_64 || cputype == kCpuTypeArm ||
                            cputype == kCpuTypeArm64 || cputype == kCpuTypeArm64_32;
      out << "     flavor ";
      out.dec(flavor) << (knownCpu ? " (unknown)\n" : "\n");
      out << "      count ";
      out.dec(count) << '\n';
      out << (knownCpu ? "      state (unknown)\n" : "      state (Unknown cputype/cpusubtype)\n");
      const std::uint64_t skip = std::uint64_t{count} * 4;
      position = skip > end - position ? end : position + skip;
    }
  }
}

}  // namespace obrelle::listing
