#include "otool/macho/MachOReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "otool/macho/Architecture.h"
#include "otool/macho/LoadCommandKinds.h"

namespace obrelle::macho {

namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string place(std::uint32_t index, std::uint32_t cmd) {
  return "load command " + number(index) + " (" + describeLoadCommand(cmd) + ")";
}

void checkString(const LoadCommandRecord& record, const char* label, std::uint32_t offset,
                 std::vector<std::string>& problems) {
  if (offset >= record.cmdsize) {
    problems.push_back(place(record.index, record.cmd) + ": " + label + " offset " + number(offset) +
                       " lies outside the command (cmdsize " + number(record.cmdsize) + ")");
  } else if (!record.text(offset)) {
    problems.push_back(place(record.index, record.cmd) + ": " + label + " at offset " + number(offset) +
                       " has no terminating NUL inside the command");
  }
}

// Checks what a command's own fields say about its bytes; the command stays in the listing.
void checkCommand(const LoadCommandRecord& record, std::vector<std::string>& problems) {
  const LoadCommandKind* kind = findLoadCommandKind(record.cmd);
  if (kind == nullptr) return;
  if (record.cmdsize < kind->minimumSize) {
    problems.push_back(place(record.index, record.cmd) + ": cmdsize " + number(record.cmdsize) +
                       " is too small for the command (it needs " + number(kind->minimumSize) + ")");
    return;
  }
  switch (kind->layout) {
    case CommandLayout::Segment:
    case CommandLayout::Segment64: {
      const bool wide = kind->layout == CommandLayout::Segment64;
      const std::uint32_t nsects = wide ? record.as<SegmentCommand64>()->nsects : record.as<SegmentCommand>()->nsects;
      const std::uint64_t needed = (wide ? sizeof(SegmentCommand64) : sizeof(SegmentCommand)) +
                                   std::uint64_t{nsects} * (wide ? sizeof(Section64) : sizeof(Section));
      if (needed > record.cmdsize)
        problems.push_back(place(record.index, record.cmd) + ": nsects " + number(nsects) + " needs " + number(needed) +
                           " bytes, more than cmdsize " + number(record.cmdsize));
      break;
    }
    case CommandLayout::Dylib:
      checkString(record, kind->stringField, record.as<DylibCommand>()->name, problems);
      break;
    case CommandLayout::String:
      checkString(record, kind->stringField, record.as<StringCommand>()->offset, problems);
      break;
    case CommandLayout::BuildVersion: {
      const std::uint32_t ntools = record.as<BuildVersionCommand>()->ntools;
      const std::uint64_t needed = sizeof(BuildVersionCommand) + std::uint64_t{ntools} * sizeof(BuildToolVersion);
      if (needed > record.cmdsize)
        problems.push_back(place(record.index, record.cmd) + ": ntools " + number(ntools) + " needs " + number(needed) +
                           " bytes, more than cmdsize " + number(record.cmdsize));
      break;
    }
    default:
      break;
  }
}

// Reads the header and the load commands of a thin image.
ReadResult readThin(ByteView data, bool is64) {
  ReadResult result;
  const std::uint64_t headerSize = is64 ? kMachHeaderSize64 : kMachHeaderSize32;
  const auto header = data.read<MachHeader>(0);
  if (!header || data.size() < headerSize) {
    result.error =
        "truncated Mach-O header (" + number(data.size()) + " bytes, the header needs " + number(headerSize) + ")";
    return result;
  }
  Image image;
  image.data = data;
  image.is64 = is64;
  image.header = *header;

  const std::uint64_t commandsEnd = headerSize + std::uint64_t{header->sizeofcmds};
  std::uint64_t limit = commandsEnd;
  if (commandsEnd > data.size()) {
    image.problems.push_back("mach header: sizeofcmds " + number(header->sizeofcmds) +
                             " runs past the end of the file (" + number(data.size()) + " bytes)");
    limit = data.size();
  }
  // Every command takes at least 8 bytes, so the walk ends within sizeofcmds / 8 steps
  // whatever ncmds claims.
  image.commands.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(header->ncmds, (limit - headerSize) / 8)));
  std::uint64_t offset = headerSize;
  for (std::uint32_t index = 0; index < header->ncmds; ++index) {
    const auto command = data.read<LoadCommand>(offset);
    if (!command || offset + sizeof(LoadCommand) > limit) {
      image.problems.push_back("load command " + number(index) + ": ncmds " + number(header->ncmds) +
                               " promises more load commands than sizeofcmds " + number(header->sizeofcmds) + " holds");
      break;
    }
    if (command->cmdsize < sizeof(LoadCommand)) {
      image.problems.push_back(place(index, command->cmd) + ": cmdsize " + number(command->cmdsize) +
                               " is smaller than 8");
      break;
    }
    if (offset + command->cmdsize > limit) {
      image.problems.push_back(place(index, command->cmd) + ": cmdsize " + number(command->cmdsize) +
                               " runs past the end of the load commands");
      break;
    }
    LoadCommandRecord record;
    record.index = index;
    record.cmd = command->cmd;
    record.cmdsize = command->cmdsize;
    record.offset = offset;
    record.bytes = *data.window(offset, command->cmdsize);
    checkCommand(record, image.problems);
    image.commands.push_back(record);
    offset += command->cmdsize;
  }
  result.image = std::move(image);
  return result;
}

enum class Kind { NotMachO, Thin32, Thin64, Fat32, Fat64 };

// The magic decides the kind and the byte order; nothing else is read.
Kind kindOf(ByteView raw, bool& swap) {
  const auto magic = raw.withByteOrder(false).read<std::uint32_t>(0);
  swap = false;
  if (!magic) return Kind::NotMachO;
  switch (*magic) {
    case kMagic32:
      return Kind::Thin32;
    case kMagic64:
      return Kind::Thin64;
    case kCigam32:
      swap = true;
      return Kind::Thin32;
    case kCigam64:
      swap = true;
      return Kind::Thin64;
    default:
      break;
  }
  // A universal header is big-endian on every platform; its magic in the other byte order
  // makes no universal file (and the platform's loader would not take it for one).
  const bool hostIsBig = std::endian::native == std::endian::big;
  const std::uint32_t bigEndian = hostIsBig ? *magic : swapped(*magic);
  if (bigEndian != kFatMagic && bigEndian != kFatMagic64) return Kind::NotMachO;
  swap = !hostIsBig;
  return bigEndian == kFatMagic64 ? Kind::Fat64 : Kind::Fat32;
}

std::string sliceName(std::size_t index, const UniversalSlice& slice) {
  return "universal architecture " + number(index) + " (" + architectureName(slice.cputype, slice.cpusubtype) + ")";
}

// A fault of the universal layout, kept small so that a header with millions of bad entries
// costs no more than its entries; only the reported ones become text.
enum class FaultKind { PastTheEnd, InsideTheHeaders, AlignTooLarge, Misaligned, SameArchitecture, Overlap };
struct LayoutFault {
  std::uint32_t entry;  // the entry at fault; for a pair, the later one in the header
  FaultKind kind;
  std::uint32_t other;  // for a pair, the earlier one
};

constexpr std::size_t kMaxReportedFaults = 16;

std::string describe(const LayoutFault& fault, const UniversalHeaders& headers, std::uint64_t fileSize,
                     std::uint64_t headersEnd) {
  const UniversalSlice& slice = headers.slices[fault.entry];
  const std::string where = sliceName(fault.entry, slice) + ": ";
  switch (fault.kind) {
    case FaultKind::PastTheEnd:
      return where + "offset " + number(slice.offset) + " size " + number(slice.size) +
             " runs past the end of the file (" + number(fileSize) + " bytes)";
    case FaultKind::InsideTheHeaders:
      return where + "offset " + number(slice.offset) + " lies inside the universal headers (" + number(headersEnd) +
             " bytes)";
    case FaultKind::AlignTooLarge:
      return where + "align 2^" + number(slice.align) + " is larger than 2^" + number(kMaxSliceAlign);
    case FaultKind::Misaligned:
      return where + "offset " + number(slice.offset) + " is not a multiple of its align 2^" + number(slice.align);
    case FaultKind::SameArchitecture:
      return where + "the same architecture as " + sliceName(fault.other, headers.slices[fault.other]);
    case FaultKind::Overlap: {
      const UniversalSlice& other = headers.slices[fault.other];
      return where + "offset " + number(slice.offset) + " size " + number(slice.size) + " overlaps " +
             sliceName(fault.other, other) + " (offset " + number(other.offset) + " size " + number(other.size) + ")";
    }
  }
  return where;
}

// Every entry must lie inside the file, after the headers and on its alignment; no two may
// name the same architecture or share their place. Sorting keeps the pair checks at
// n log n for any nfat_arch.
void checkLayout(ByteView file, UniversalHeaders& headers, std::uint64_t headersEnd) {
  std::vector<LayoutFault> faults;
  const auto& slices = headers.slices;
  const auto count = static_cast<std::uint32_t>(slices.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const UniversalSlice& slice = slices[i];
    if (!file.contains(slice.offset, slice.size)) faults.push_back({i, FaultKind::PastTheEnd, 0});
    if (slice.offset < headersEnd) faults.push_back({i, FaultKind::InsideTheHeaders, 0});
    if (slice.align > kMaxSliceAlign)
      faults.push_back({i, FaultKind::AlignTooLarge, 0});
    else if (slice.offset % (std::uint64_t{1} << slice.align) != 0)
      faults.push_back({i, FaultKind::Misaligned, 0});
  }

  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
  auto architecture = [&](std::uint32_t i) {
    return std::pair(slices[i].cputype, slices[i].cpusubtype & ~kCpuSubtypeMask);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return architecture(a) < architecture(b); });
  for (std::uint32_t k = 1, first = order.empty() ? 0 : order[0]; k < count; ++k) {
    if (architecture(order[k]) == architecture(first))
      faults.push_back({order[k], FaultKind::SameArchitecture, first});
    else
      first = order[k];
  }

  // Among the slices inside the file, in order of their offsets: one overlaps an earlier one
  // when it starts before the furthest end so far, or where the one before it starts (two
  // empty slices at one place are no more sound than two full ones).
  order.clear();
  for (std::uint32_t i = 0; i < count; ++i)
    if (file.contains(slices[i].offset, slices[i].size)) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return slices[a].offset < slices[b].offset; });
  std::optional<std::uint32_t> furthest;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint32_t i = order[k];
    if (furthest) {
      const std::uint64_t furthestEnd = slices[*furthest].offset + slices[*furthest].size;
      const std::uint32_t previous = order[k - 1];
      std::optional<std::uint32_t> partner;
      if (slices[i].offset < furthestEnd)
        partner = *furthest;
      else if (slices[i].offset == slices[previous].offset)
        partner = previous;
      if (partner) faults.push_back({std::max(i, *partner), FaultKind::Overlap, std::min(i, *partner)});
      if (slices[i].offset + slices[i].size <= furthestEnd) continue;
    }
    furthest = i;
  }

  std::stable_sort(faults.begin(), faults.end(), [](const LayoutFault& a, const LayoutFault& b) {
    return a.entry != b.entry ? a.entry < b.entry : a.kind < b.kind;
  });
  for (std::size_t k = 0; k < faults.size() && k < kMaxReportedFaults; ++k)
    headers.problems.push_back(describe(faults[k], headers, file.size(), headersEnd));
  if (faults.size() > kMaxReportedFaults)
    headers.problems.push_back("universal header: " + number(faults.size() - kMaxReportedFaults) +
                               " more faults like these");
}

// Reads a universal header in the given byte order; wide for 64-bit entries.
UniversalHeaders readHeaders(ByteView file, bool wide) {
  UniversalHeaders headers;
  headers.is64 = wide;
  headers.magic = wide ? kFatMagic64 : kFatMagic;
  const auto header = file.read<FatHeader>(0);
  if (!header) {
    headers.problems.push_back("truncated universal header (" + number(file.size()) + " bytes, the header needs " +
                               number(sizeof(FatHeader)) + ")");
    return headers;
  }
  headers.nfatArch = header->nfat_arch;
  const std::uint64_t entrySize = wide ? sizeof(FatArch64) : sizeof(FatArch);
  if (header->nfat_arch == 0) {
    headers.problems.push_back("universal file without architectures (nfat_arch 0)");
    return headers;
  }
  const std::uint64_t entriesSize = std::uint64_t{header->nfat_arch} * entrySize;
  if (!file.contains(sizeof(FatHeader), entriesSize)) {
    headers.problems.push_back("universal header: nfat_arch " + number(header->nfat_arch) +
                               " runs past the end of the file (" + number(file.size()) + " bytes)");
    return headers;
  }
  // The entries lie inside the file, so there are no more of them than its size allows.
  headers.slices.reserve(header->nfat_arch);
  for (std::uint32_t i = 0; i < header->nfat_arch; ++i) {
    const std::uint64_t at = sizeof(FatHeader) + std::uint64_t{i} * entrySize;
    if (wide) {
      const FatArch64 arch = *file.read<FatArch64>(at);
      headers.slices.push_back({arch.cputype, arch.cpusubtype, arch.offset, arch.size, arch.align});
    } else {
      const FatArch arch = *file.read<FatArch>(at);
      headers.slices.push_back({arch.cputype, arch.cpusubtype, arch.offset, arch.size, arch.align});
    }
  }
  checkLayout(file, headers, sizeof(FatHeader) + entriesSize);
  return headers;
}

ReadResult readUniversal(ByteView file, bool wide, std::string_view archName) {
  ReadResult result;
  const UniversalHeaders headers = readHeaders(file, wide);
  const auto& slices = headers.slices;
  if (slices.empty()) {
    result.error = headers.problems.front();
    return result;
  }
  // Only the chosen slice is read, and only its own place is checked: a fault elsewhere in
  // the layout does not keep the other listings from a sound slice.
  std::optional<std::size_t> chosen;
  if (!archName.empty()) {
    for (std::size_t i = 0; i < slices.size() && !chosen; ++i)
      if (architectureMatches(archName, slices[i].cputype, slices[i].cpusubtype)) chosen = i;
    if (!chosen) {
      std::string held;
      for (std::size_t i = 0; i < slices.size() && i < 16; ++i)
        held += (i ? ", " : "") + architectureName(slices[i].cputype, slices[i].cpusubtype);
      if (slices.size() > 16) held += ", ...";
      result.error =
          "universal file does not contain architecture " + std::string(archName) + " (it holds " + held + ")";
      return result;
    }
  } else {
    for (std::size_t i = 0; i < slices.size() && !chosen; ++i)
      if (slices[i].cputype == hostCpuType()) chosen = i;
    if (!chosen) chosen = 0;
  }

  const UniversalSlice& slice = slices[*chosen];
  const std::string where = sliceName(*chosen, slice);
  const auto bytes = file.window(slice.offset, slice.size);
  if (!bytes) {
    result.error = where + ": offset " + number(slice.offset) + " size " + number(slice.size) +
                   " runs past the end of the file (" + number(file.size()) + " bytes)";
    return result;
  }
  bool swap = false;
  const Kind kind = kindOf(*bytes, swap);
  if (kind != Kind::Thin32 && kind != Kind::Thin64) {
    result.error = where + ": not a Mach-O file";
    return result;
  }
  result = readThin(bytes->withByteOrder(swap), kind == Kind::Thin64);
  if (!result.image) result.error = where + ": " + result.error;
  return result;
}

bool isArchive(ByteView bytes) {
  char magic[sizeof kArchiveMagic - 1];
  return bytes.copyOut(0, sizeof magic, magic) && std::memcmp(magic, kArchiveMagic, sizeof magic) == 0;
}

}  // namespace

ReadResult readImage(std::span<const unsigned char> file, std::string_view archName) {
  const ByteView raw(file, false);
  bool swap = false;
  const Kind kind = kindOf(raw, swap);
  if (kind == Kind::Fat32 || kind == Kind::Fat64)
    return readUniversal(raw.withByteOrder(swap), kind == Kind::Fat64, archName);
  ReadResult result;
  if (kind == Kind::NotMachO) {
    result.error = file.empty() ? "not a Mach-O file (empty)" : "not a Mach-O file";
    return result;
  }
  result = readThin(raw.withByteOrder(swap), kind == Kind::Thin64);
  if (result.image && !archName.empty() &&
      !architectureMatches(archName, result.image->header.cputype, result.image->header.cpusubtype)) {
    result.error = "file does not contain architecture " + std::string(archName) + " (it is " +
                   architectureName(result.image->header.cputype, result.image->header.cpusubtype) + ")";
    result.image.reset();
  }
  return result;
}

std::optional<UniversalHeaders> readUniversalHeaders(std::span<const unsigned char> file) {
  const ByteView raw(file, false);
  bool swap = false;
  const Kind kind = kindOf(raw, swap);
  if (kind != Kind::Fat32 && kind != Kind::Fat64) return std::nullopt;
  return readHeaders(raw.withByteOrder(swap), kind == Kind::Fat64);
}

std::vector<std::string> universalSliceProblems(std::span<const unsigned char> file, const UniversalHeaders& headers) {
  std::vector<std::string> problems;
  const ByteView raw(file, false);
  for (std::size_t i = 0; i < headers.slices.size(); ++i) {
    const UniversalSlice& slice = headers.slices[i];
    const auto bytes = raw.window(slice.offset, slice.size);
    if (!bytes) continue;  // a layout fault, which the headers name
    // A universal static library holds archives; their members are not ours to read.
    if (isArchive(*bytes)) continue;
    const std::string where = sliceName(i, slice);
    bool swap = false;
    const Kind kind = kindOf(*bytes, swap);
    if (kind != Kind::Thin32 && kind != Kind::Thin64) {
      problems.push_back(where + ": not a Mach-O file");
      continue;
    }
    const ReadResult result = readThin(bytes->withByteOrder(swap), kind == Kind::Thin64);
    if (!result.image) {
      problems.push_back(where + ": " + result.error);
      continue;
    }
    if (result.image->header.cputype != slice.cputype)
      problems.push_back(where + ": the slice's Mach header says cputype " + number(result.image->header.cputype));
    for (const auto& problem : result.image->problems) problems.push_back(where + ": " + problem);
  }
  return problems;
}

std::vector<std::string> architectureNames(std::span<const unsigned char> file) {
  std::vector<std::string> names;
  if (const auto headers = readUniversalHeaders(file)) {
    names.reserve(headers->slices.size());
    for (const auto& slice : headers->slices) names.push_back(architectureName(slice.cputype, slice.cpusubtype));
    return names;
  }
  const ByteView raw(file, false);
  bool swap = false;
  const Kind kind = kindOf(raw, swap);
  if (kind != Kind::Thin32 && kind != Kind::Thin64) return names;
  const auto header = raw.withByteOrder(swap).read<MachHeader>(0);
  if (!header || raw.size() < (kind == Kind::Thin64 ? kMachHeaderSize64 : kMachHeaderSize32)) return names;
  names.push_back(architectureName(header->cputype, header->cpusubtype));
  return names;
}

std::optional<ObjCImageInfoSection> findObjCImageInfo(const Image& image) {
  for (const auto& record : image.commands) {
    if (record.cmd != kLcSegment && record.cmd != kLcSegment64) continue;
    const bool wide = record.cmd == kLcSegment64;
    std::optional<std::uint32_t> nsects;
    if (const auto segment = record.as<SegmentCommand64>(); wide && segment) nsects = segment->nsects;
    if (const auto segment = record.as<SegmentCommand>(); !wide && segment) nsects = segment->nsects;
    if (!nsects) continue;
    const std::uint64_t first = wide ? sizeof(SegmentCommand64) : sizeof(SegmentCommand);
    const std::uint64_t step = wide ? sizeof(Section64) : sizeof(Section);
    for (std::uint64_t i = 0; i < *nsects; ++i) {
      const std::uint64_t at = first + i * step;
      std::string segname, sectname;  // copies: the section records end with their blocks
      std::uint64_t offset = 0, size = 0;
      std::uint32_t flags = 0;
      if (wide) {
        const auto section = record.bytes.read<Section64>(at);
        if (!section) break;  // the reader has reported the short segment
        segname = std::string(fixedName(section->segname));
        sectname = std::string(fixedName(section->sectname));
        offset = section->offset, size = section->size, flags = section->flags;
      } else {
        const auto section = record.bytes.read<Section>(at);
        if (!section) break;
        segname = std::string(fixedName(section->segname));
        sectname = std::string(fixedName(section->sectname));
        offset = section->offset, size = section->size, flags = section->flags;
      }
      if (sectname != "__objc_imageinfo" && !(sectname == "__image_info" && segname == "__OBJC")) continue;
      ObjCImageInfoSection found;
      found.segmentName = segname;
      found.sectionName = sectname;
      const std::uint32_t type = flags & kSectionTypeMask;
      const std::string where = "load command " + number(record.index) + " (" + describeLoadCommand(record.cmd) +
                                "): section (" + found.segmentName + "," + found.sectionName + ")";
      if (type == kSectionZerofill || type == kSectionGbZerofill || type == kSectionThreadLocalZerofill) {
        found.problem = where + " is zero-fill and has no contents in the file";
      } else if (size < sizeof(ObjCImageInfo)) {
        found.problem = where + ": size " + number(size) + " is smaller than the 8 bytes of the image info";
      } else if (!image.data.contains(offset, size)) {
        found.problem = where + ": offset " + number(offset) + " size " + number(size) +
                        " runs past the end of the file (" + number(image.data.size()) + " bytes)";
      } else {
        found.info = image.data.read<ObjCImageInfo>(offset);
      }
      return found;
    }
  }
  return std::nullopt;
}

std::string_view fixedName(const char (&field)[16]) {
  const void* nul = std::memchr(field, 0, sizeof field);
  return std::string_view(field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : sizeof field);
}

}  // namespace obrelle::macho
