// obrelle-otool on files written byte by byte: 32-bit and big-endian images, universal files,
// broken files and things that are not Mach-O files at all, each with its exact listing or
// message and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;

// The high bit in the weak and rpath commands is part of the command number, the mark for commands
// the dynamic linker must understand. Dropping it would make a different command.
constexpr std::uint32_t kLoadDylib = 0xc, kIdDylib = 0xd, kLoadWeakDylib = 0x80000018, kRpath = 0x8000001c;
// The 64-bit processors are the 32-bit numbers with 0x01000000 added: 7 becomes 16777223, 12
// becomes 16777228 and 18 becomes 16777234, the decimal forms seen in the listings.
constexpr std::uint32_t kI386 = 7, kX86_64 = 0x01000007, kPpc = 18, kPpc64 = 0x01000012, kArm = 12, kArm64 = 0x0100000c;

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty, because an empty string is
// found at any position and the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The name serves as test name, scratch directory and file name at once, so it has to be unique
// and fit for all three. The options go before the path on the command line.
struct Case {
  std::string name;
  Bytes bytes;
  std::vector<std::string> options;
  std::string expected;  // standard output and standard error; {path} stands for the file
  int status;
};

// The three commands take 28, 52 and 96 bytes with their padding to 4, which makes the 176 of
// sizeofcmds; with the 28-byte header the file has 204 bytes. Both numbers are expected further
// down, so a changed path here changes those listings too.
Bytes ppcExecutable() {
  return MachOBytes(false, true, kPpc, 0, 2, 0x85)
      .command(0xe, {12}, "/usr/lib/dyld")
      .dylib(kLoadDylib, "/usr/lib/libSystem.B.dylib", 0x00580100, 0x00010000)
      .dylib(kLoadDylib, "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", 0x02370216,
             0x012c0000)
      .bytes();
}

// Each command is padded to 8 bytes and comes to 48, so sizeofcmds is 144 and the file 176 bytes.
// The last argument of the first dylib is its time stamp; the second leaves it out and gets 0.
Bytes ppc64Dylib() {
  return MachOBytes(true, true, kPpc64, 0, 6)
      .dylib(kIdDylib, "/usr/lib/libppc64.dylib", 0x00020304, 0x00010000, 1)
      .dylib(kLoadWeakDylib, "/usr/lib/libweak.dylib", 0x00010000, 0x00010000)
      .command(kRpath, {12}, "@executable_path/../Frameworks")
      .bytes();
}

// The last two arguments of the segment are the version and flags of the image info, which the -o
// listing prints as 0 and 0x2.
Bytes i386ObjC() {
  return MachOBytes(false, false, kI386, 3, 2)
      .imageInfoSegment("__OBJC", "__image_info", 0, 0x2)
      .dylib(kLoadDylib, "/usr/lib/libobjc.A.dylib", 0x00e40000, 0x00010000)
      .bytes();
}

// The file has 76 bytes: 28 of header and one command of 46 bytes padded to 48. The universal
// listing of three slices expects that size.
Bytes armDylib() {
  return MachOBytes(false, false, kArm, 9, 6).dylib(kIdDylib, "/usr/lib/libarm.dylib", 0x00010203, 0x00010000).bytes();
}

// The id decides the size of the file. With "/usr/lib/a.dylib" the command is 24 + 17 = 41 bytes,
// padded to 48, and the file 80 bytes, the slice size in the universal cases.
Bytes x86_64Dylib(const std::string& id) {
  return MachOBytes(true, false, kX86_64, 3, 6).dylib(kIdDylib, id, 0x00010000, 0x00010000).bytes();
}

Bytes arm64Dylib(const std::string& id) {
  return MachOBytes(true, false, kArm64, 0, 6).dylib(kIdDylib, id, 0x00010000, 0x00010000).bytes();
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> cases() {
  std::vector<Case> all;
  // Sound files of every width and byte order.
  all.push_back({"BigEndian32Header",
                 ppcExecutable(),
                 {"-h"},
                 "Mach header\n"
                 "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
                 " 0xfeedface      18          0  0x00           2     3        176 0x00000085\n",
                 0});
  // A version packs major, minor and patch into 16, 8 and 8 bits: 0x02370216 is 567.2.22, as 0x237
  // is 567 and 0x16 is 22. The dyld command of the same file must not show up among the libraries.
  all.push_back({"BigEndian32Libraries",
                 ppcExecutable(),
                 {"-L"},
                 "{path}:\n"
                 "\t/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 88.1.0)\n"
                 "\t/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation "
                 "(compatibility version 300.0.0, current version 567.2.22)\n",
                 0});
  // The 64-bit magic ends in f, and its header is 32 bytes long instead of 28. A reader that took
  // the shorter length would start the load commands four bytes early.
  all.push_back({"BigEndian64Header",
                 ppc64Dylib(),
                 {"-h"},
                 "Mach header\n"
                 "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
                 " 0xfeedfacf 16777234          0  0x00           6     3        144 0x00000000\n",
                 0});
  // The library's own install name comes first in -L, like a library it loads, and the weak
  // command adds a word inside the parentheses.
  all.push_back({"BigEndian64Libraries",
                 ppc64Dylib(),
                 {"-L"},
                 "{path}:\n"
                 "\t/usr/lib/libppc64.dylib (compatibility version 1.0.0, current version 2.3.4)\n"
                 "\t/usr/lib/libweak.dylib (compatibility version 1.0.0, current version 1.0.0, weak)\n",
                 0});
  // Too short for its pad word: the sound fields are listed, nothing is made up for the rest.
  all.push_back({"ShortEncryptionInfo64",
                 MachOBytes(true, false, kX86_64, 3, 2).command(0x2c, {0, 0, 1}, {}, 20).bytes(),
                 {"-l"},
                 "{path}:\n"
                 "Mach header\n"
                 "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
                 " 0xfeedfacf 16777223          3  0x00           2     1         24 0x00000000\n"
                 "Load command 0\n"
                 "          cmd LC_ENCRYPTION_INFO_64\n"
                 "      cmdsize 20 Incorrect size\n"
                 "     cryptoff 0\n"
                 "    cryptsize 0\n"
                 "      cryptid 1\n"
                 "obrelle-otool: {path}: load command 0 (LC_ENCRYPTION_INFO_64): cmdsize 20 is too small for the "
                 "command (it needs 24)\n",
                 1});
  all.push_back({"BigEndian64InstallName", ppc64Dylib(), {"-D"}, "{path}:\n/usr/lib/libppc64.dylib\n", 0});
  // The time stamps 1 and 0 print as one second past the epoch and the epoch itself. That text
  // depends on the time zone, which the test body sets to UTC.
  all.push_back({"BigEndian64DylibAndRpathBlocks",
                 ppc64Dylib(),
                 {"-l"},
                 "{path}:\n"
                 "Mach header\n"
                 "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
                 " 0xfeedfacf 16777234          0  0x00           6     3        144 0x00000000\n"
                 "Load command 0\n"
                 "          cmd LC_ID_DYLIB\n"
                 "      cmdsize 48\n"
                 "         name /usr/lib/libppc64.dylib (offset 24)\n"
                 "   time stamp 1 Thu Jan  1 00:00:01 1970\n"
                 "      current version 2.3.4\n"
                 "compatibility version 1.0.0\n"
                 "Load command 1\n"
                 "          cmd LC_LOAD_WEAK_DYLIB\n"
                 "      cmdsize 48\n"
                 "         name /usr/lib/libweak.dylib (offset 24)\n"
                 "   time stamp 0 Thu Jan  1 00:00:00 1970\n"
                 "      current version 1.0.0\n"
                 "compatibility version 1.0.0\n"
                 "Load command 2\n"
                 "          cmd LC_RPATH\n"
                 "      cmdsize 48\n"
                 "         path @executable_path/../Frameworks (offset 12)\n",
                 0});
  // The 32-bit image keeps its image info in a section of __OBJC, and the listing must name the
  // segment and section where it was found.
  all.push_back({"Intel32ImageInfo",
                 i386ObjC(),
                 {"-o"},
                 "{path}:\nContents of (__OBJC,__image_info) section\n  version 0\n    flags 0x2\n",
                 0});
  all.push_back({"Arm32Libraries",
                 armDylib(),
                 {"-L"},
                 "{path}:\n\t/usr/lib/libarm.dylib (compatibility version 1.0.0, current version 1.2.3)\n",
                 0});
  // A file without image info is no fault: the path line stands alone and the status is 0.
  all.push_back({"NoImageInfo", armDylib(), {"-o"}, "{path}:\n", 0});

  // Universal files: the host's slice, else the first; -arch picks by name.
  const Bytes fat32 = universalBytes(
      {{kI386, 3,
        MachOBytes(false, false, kI386, 3, 6).dylib(kIdDylib, "/usr/lib/libi386.dylib", 0x10000, 0x10000).bytes()},
       {kPpc, 0,
        MachOBytes(false, true, kPpc, 0, 6).dylib(kIdDylib, "/usr/lib/libppc.dylib", 0x10000, 0x10000).bytes()}});
  // Neither i386 nor ppc is the host's processor, so the choice falls to the first slice.
  all.push_back({"UniversalFirstSliceWithoutHost", fat32, {"-D"}, "{path}:\n/usr/lib/libi386.dylib\n", 0});
  all.push_back({"UniversalPickedByName", fat32, {"-arch", "ppc", "-D"}, "{path}:\n/usr/lib/libppc.dylib\n", 0});
  // A named slice that is missing is an error with no path line before it, and there is no falling
  // back to another slice. The message names the slices the file does hold.
  all.push_back({"UniversalWithoutTheNamedSlice",
                 fat32,
                 {"-arch", "arm64", "-D"},
                 "obrelle-otool: {path}: universal file does not contain architecture arm64 (it holds i386, ppc)\n",
                 1});
  const Bytes fat64 = universalBytes(
      {{kArm64, 0, arm64Dylib("/usr/lib/libarm64.dylib")}, {kX86_64, 3, x86_64Dylib("/usr/lib/libx86_64.dylib")}},
      true);
  // The arm64 slice comes first in this file, so the expected x86_64 shows that the host's slice
  // wins over the first one. The expectation holds on an x86_64 host.
  all.push_back({"Universal64HostSlice", fat64, {"-D"}, "{path}:\n/usr/lib/libx86_64.dylib\n", 0});
  all.push_back({"Universal64ByName", fat64, {"-arch", "arm64", "-D"}, "{path}:\n/usr/lib/libarm64.dylib\n", 0});

  // Broken files: what is sound, then the place and the fault.
  all.push_back({"NcmdsLies",
                 MachOBytes(true, false, kX86_64, 3, 6)
                     .dylib(kIdDylib, "/usr/lib/liar.dylib", 0x10000, 0x10000)
                     .ncmds(1000)
                     .bytes(),
                 {"-L"},
                 "{path}:\n\t/usr/lib/liar.dylib (compatibility version 1.0.0, current version 1.0.0)\n"
                 "obrelle-otool: {path}: load command 1: ncmds 1000 promises more load commands than sizeofcmds 48 "
                 "holds\n",
                 1});
  // The fourth argument overrides the stored cmdsize while the bytes stay as they are. A size
  // below 8 cannot even hold cmd and cmdsize, and a reader stepping by such values could loop
  // without end on a size of 0.
  all.push_back({"CmdsizeTooSmall",
                 MachOBytes(true, false, kX86_64, 3, 2)
                     .dylib(kLoadDylib, "/usr/lib/libok.dylib", 0x10000, 0x10000)
                     .command(kLoadDylib, {24, 0, 0, 0}, "", 4)
                     .bytes(),
                 {"-L"},
                 "{path}:\n\t/usr/lib/libok.dylib (compatibility version 1.0.0, current version 1.0.0)\n"
                 "obrelle-otool: {path}: load command 1 (LC_LOAD_DYLIB): cmdsize 4 is smaller than 8\n",
                 1});
  // The command really takes 16 bytes, 12 of fields and 3 of path with its NUL, padded to 8. The
  // claimed 4096 is therefore measured against sizeofcmds 16, and no block is printed for the
  // command.
  all.push_back({"CmdsizePastSizeofcmds",
                 MachOBytes(true, false, kX86_64, 3, 2).command(kRpath, {12}, "/x", 4096).bytes(),
                 {"-l"},
                 "{path}:\nMach header\n"
                 "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
                 " 0xfeedfacf 16777223          3  0x00           2     1         16 0x00000000\n"
                 "obrelle-otool: {path}: load command 0 (LC_RPATH): cmdsize 4096 runs past the end of the load "
                 "commands\n",
                 1});
  // The file has 28 + 48 = 76 bytes. The command that is really there is still read and its name
  // printed, so the claimed size is cut to the file and does not stop the reading.
  all.push_back({"SizeofcmdsPastTheFile",
                 MachOBytes(false, false, kI386, 3, 6)
                     .dylib(kIdDylib, "/usr/lib/libshort.dylib", 0x10000, 0x10000)
                     .sizeofcmds(0x7fffffff)
                     .bytes(),
                 {"-D"},
                 "{path}:\n/usr/lib/libshort.dylib\n"
                 "obrelle-otool: {path}: mach header: sizeofcmds 2147483647 runs past the end of the file (76 bytes)\n",
                 1});
  // A bad name spoils its own command only, since cmdsize 48 still leads to the next one. The
  // message follows the listing although the faulty command comes first in the file.
  all.push_back({"NameOffsetOutsideTheCommand",
                 MachOBytes(true, false, kX86_64, 3, 2)
                     .command(kLoadDylib, {4000, 0, 0x10000, 0x10000}, "/usr/lib/libfar.dylib")
                     .dylib(kLoadDylib, "/usr/lib/libnext.dylib", 0x10000, 0x10000)
                     .bytes(),
                 {"-L"},
                 "{path}:\n\t/usr/lib/libnext.dylib (compatibility version 1.0.0, current version 1.0.0)\n"
                 "obrelle-otool: {path}: load command 0 (LC_LOAD_DYLIB): name offset 4000 lies outside the command "
                 "(cmdsize 48)\n",
                 1});
  {
    Bytes noNul =
        MachOBytes(true, false, kX86_64, 3, 2).command(kLoadDylib, {24, 0, 0x10000, 0x10000}, "/usr/lib/x").bytes();
    // The name starts after the 32-byte header and the 24 bytes of fixed fields, at byte 56.
    // Filling from there to the end removes the NUL that a reader would otherwise find, so the
    // search for it has to stop at the command's end.
    for (std::size_t i = 32 + 24; i < noNul.size(); ++i) noNul[i] = 'x';  // the NUL and the padding
    all.push_back({"NameWithoutNul",
                   noNul,
                   {"-L"},
                   "{path}:\nobrelle-otool: {path}: load command 0 (LC_LOAD_DYLIB): name at offset 24 has no "
                   "terminating NUL inside the command\n",
                   1});
  }
  {
    // The fifteenth word is nsects. A 64-bit segment command takes 72 bytes and each section 80,
    // so 7 sections need 72 + 7 * 80 = 632, while the 18 words here make a command of 8 + 72 = 80
    // bytes.
    Bytes sections = MachOBytes(true, false, kX86_64, 3, 2)
                         .command(0x19, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 7, 0})
                         .bytes();
    all.push_back({"SegmentWithMoreSectionsThanItHolds",
                   sections,
                   {"-o"},
                   "{path}:\nobrelle-otool: {path}: load command 0 (LC_SEGMENT_64): nsects 7 needs 632 bytes, more "
                   "than cmdsize 80\n",
                   1});
  }
  {
    Bytes slicePastEnd = universalBytes({{kX86_64, 3, x86_64Dylib("/usr/lib/a.dylib")}});
    // The slice sits at 4096 and needs 80 bytes; cutting the file to 4100 leaves four of them. The
    // universal headers stay whole, so the fault is found from the entry and not from the slice's
    // contents.
    slicePastEnd.resize(4100);
    all.push_back({"UniversalSlicePastTheEnd",
                   slicePastEnd,
                   {"-L"},
                   "obrelle-otool: {path}: universal architecture 0 (x86_64): offset 4096 size 80 runs past the end "
                   "of the file (4100 bytes)\n",
                   1});
  }
  {
    // These eight bytes are a complete universal header with the count 0x7fffffff. What fails is
    // the room for the entries, and that must be noticed before any entry is read or space is set
    // aside for them.
    Bytes manyArches = {0xca, 0xfe, 0xba, 0xbe, 0x7f, 0xff, 0xff, 0xff};
    all.push_back({"UniversalHeaderPastTheEnd",
                   manyArches,
                   {"-h"},
                   "obrelle-otool: {path}: universal header: nfat_arch 2147483647 runs past the end of the file (8 "
                   "bytes)\n",
                   1});
  }
  // The magic alone tells the width, so the message can say that 32 bytes are needed although 8
  // are there.
  all.push_back({"TruncatedHeader",
                 {0xcf, 0xfa, 0xed, 0xfe, 7, 0, 0, 1},
                 {"-h"},
                 "obrelle-otool: {path}: truncated Mach-O header (8 bytes, the header needs 32)\n",
                 1});
  // The text looks like the start of a line from a header listing. The decision must come from the
  // first bytes as a magic number, not from how they read.
  all.push_back(
      {"NotMachO", {'0', 'x', '1', 'f', ' ', '7', '\n'}, {"-h"}, "obrelle-otool: {path}: not a Mach-O file\n", 1});
  // An empty file has no magic to judge and gets a message that says why.
  all.push_back({"Empty", {}, {"-L"}, "obrelle-otool: {path}: not a Mach-O file (empty)\n", 1});
  return all;
}

class ByteBuiltFile : public ::testing::TestWithParam<Case> {};

// The steps are to write the bytes, run the tool as its own process and compare output and status.
// A directory per case keeps cases from meeting each other's files when they run in parallel.
TEST_P(ByteBuiltFile, ListsOrNamesTheFault) {
  const Case& c = GetParam();
  const fs::path file = scratchDirectory("ByteBuiltFile." + c.name) / c.name;
  writeBytes(file, c.bytes);
  std::vector<std::string> argv = {OBRELLE_OTOOL_PATH};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back(file.string());
  // The -l listing prints time stamps in local time. Without a fixed zone the expected "00:00:01
  // 1970" would hold only on machines set to UTC.
  const CommandResult result = runCommand(argv, {"TZ=UTC"});
  // The scratch path is known just now, so it is filled in here and not in the table.
  EXPECT_EQ(result.output, replaceAll(c.expected, "{path}", file.string()));
  EXPECT_EQ(result.status, c.status);
}

// GoogleTest accepts letters, digits and underscores in these names and demands that they differ,
// so the case names follow that rule.
std::string caseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ByteBuiltFile, ::testing::ValuesIn(cases()), caseName);

// The reference tool reads our big-endian and 32-bit bytes the same way.
TEST(ByteBuiltFileAgainstReference, BigEndianHeaderAndLibraries) {
  const fs::path file = scratchDirectory("ByteBuiltFileAgainstReference") / "ppc-tool";
  writeBytes(file, ppcExecutable());
  // The comparison covers the output alone. Both tools get the same path, so the path line of -L
  // is equal as well.
  for (const char* option : {"-h", "-L"}) {
    const CommandResult reference = runCommand({llvmOtoolPath(), option, file.string()});
    const CommandResult ours = runCommand({OBRELLE_OTOOL_PATH, option, file.string()});
    EXPECT_EQ(ours.output, reference.output) << option;
  }
}

using Words = std::vector<std::uint32_t>;

// The left operand is taken by value and returned, so chains such as name + address + rest build
// one growing list and leave the named parts unchanged for later use.
Words operator+(Words a, const Words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A 16-byte name field as the words of a little-endian file.
Words nameWords(const std::string& name) {
  // The zeros pad a short name, as the file format asks. A name of 16 or more characters fills the
  // field and has no NUL.
  Words out(4, 0);
  // The first character goes to the lowest byte: "__text" gives 0x65745f5f and 0x00007478. The
  // cast to unsigned char keeps a character above 127 from spreading its sign into the
  // neighbouring bytes.
  for (std::size_t i = 0; i < name.size() && i < 16; ++i)
    out[i / 4] |= std::uint32_t{static_cast<unsigned char>(name[i])} << (8 * (i % 4));
  return out;
}

// An address-sized field of a little-endian file: one word, or two with the low one first.
Words addressWords(bool wide, std::uint64_t value) {
  // The narrow form drops the upper half without a word, so callers choose a value that fits 32
  // bits.
  if (!wide) return {static_cast<std::uint32_t>(value)};
  // For example 0xFEDCBA9876543210 becomes 0x76543210 followed by 0xFEDCBA98.
  return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

// A dSYM, so that the reference takes sections whose contents are not in the file: a segment
// of two sections, LC_ROUTINES(_64), a command nobody knows and an Intel thread state.
Bytes intelSegmentsFile(bool wide) {
  // A section is two names, address and size, then seven words, and an eighth in the 64-bit form.
  // Leaving out that last word would shift the second section by four bytes and garble its fields.
  const Words section1 = nameWords("__text") + nameWords("__TEXT") +
                         addressWords(wide, wide ? 0xABCDEF0123456789 : 0xABCDEF01) + addressWords(wide, 0xA) +
                         Words{0, 4, 0, 0, 0x8000040A, 0xFEDCBA98, 0xAB} + (wide ? Words{0} : Words{});
  // The second of the seven words is the align exponent. 31 is the highest one that a 32-bit
  // unsigned shift can still show.
  const Words section2 = nameWords("__bss") + nameWords("__DATA") + addressWords(wide, 0x1F00) +
                         addressWords(wide, 0xBEEF) + Words{0, 31, 0, 0, 0x1, 0, 0} + (wide ? Words{0} : Words{});
  // The 2 among the last four words is the section count and must match the sections appended
  // behind it. File offset and size are 0, in keeping with contents that are not in the file.
  const Words segment = nameWords("__TEXT") + addressWords(wide, 0x1000) +
                        addressWords(wide, wide ? 0xFEDCBA9876543210 : 0xFEDCBA98) + addressWords(wide, 0) +
                        addressWords(wide, 0) + Words{0xABCDEF07, 0x5, 2, 0xABC} + section1 + section2;
  Words routines = addressWords(wide, wide ? 0xABCDEF0123456789 : 0xABCDEF01) + addressWords(wide, 0xAB);
  // Six reserved fields complete the command, which has eight address-sized fields in both widths.
  for (int i = 0; i < 6; ++i) routines = routines + addressWords(wide, 0);
  // The two words are the flavor and the count of 32-bit words that follow. The 64-bit state has
  // 21 registers of two words, hence 42; the 32-bit state has 16 of one word.
  Words thread = wide ? Words{4, 42} : Words{1, 16};
  // Adding i gives each register a value of its own, so registers listed in the wrong order show
  // up in the comparison.
  for (std::uint32_t i = 0; i < (wide ? 21u : 16u); ++i)
    thread = thread + addressWords(wide, wide ? 0xABCDEF0123456700 + i : 0xABCDEF00 + i);
  // Cpusubtype and flags carry high bits and letters too, so the header line is tested along with
  // the commands. File type 10 is the dSYM, and 0xABCDEF01 has no fields, which leaves a command
  // of just 8 bytes.
  return MachOBytes(wide, false, wide ? kX86_64 : kI386, 0x80000003, 10, 0xABCDEF12)
      .command(wide ? 0x19 : 0x1, segment)
      .command(wide ? 0x1a : 0x11, routines)
      .command(0xABCDEF01, {})
      .command(5, thread)
      .bytes();
}

// An ARM executable whose LC_BUILD_VERSION names a platform and tools of its own, as lld and
// Dart's toolchain write them, and an ARM thread state.
Bytes armBuildVersionFile(bool wide, std::uint32_t platform, const Words& toolsAndVersions) {
  // The count 68 covers 33 registers of two words and the two words added below; the 32-bit count
  // 17 is one word for each register. The count and the words written must agree.
  Words thread = wide ? Words{6, 68} : Words{1, 17};
  for (std::uint32_t i = 0; i < (wide ? 33u : 17u); ++i)
    thread = thread + addressWords(wide, wide ? 0xABCDEF0123456700 + i : 0xABCDEF00 + i);
  if (wide) thread = thread + Words{0xABCDEF12, 0};  // cpsr and its padding
  // The words come in pairs of tool and version, so the list must have an even length. Four pairs
  // give ntools 4.
  const auto ntools = static_cast<std::uint32_t>(toolsAndVersions.size() / 2);
  // The fields are platform, minimum system, sdk and ntools. 0x000B0000 is version 11.0, and the
  // sdk of 0 is listed as "n/a".
  return MachOBytes(wide, false, wide ? kArm64 : kArm, wide ? 0 : 9, 2)
      .command(0x32, Words{platform, 0x000B0000, 0, ntools} + toolsAndVersions)
      .command(5, thread)
      .bytes();
}

struct HexCase {
  std::string name;
  Bytes bytes;
  std::string mustShow;  // the lines that matter most, whatever reference is installed
};

// It does for HexCase what the overload above does for Case: failures name the case instead of
// dumping its bytes.
void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

class HexFieldsAgainstReference : public ::testing::TestWithParam<HexCase> {};

// Every hex field of -l, with letters and high bits that show a wrong case or width.
TEST_P(HexFieldsAgainstReference, SameWidthAndCase) {
  const HexCase& c = GetParam();
  const fs::path file = scratchDirectory("HexFieldsAgainstReference." + c.name) / c.name;
  writeBytes(file, c.bytes);
  const CommandResult reference = runCommand({llvmOtoolPath(), "-l", file.string()});
  // If the reference refuses the file, its output is no measure for ours, so the test ends here
  // and shows what it said.
  ASSERT_EQ(reference.status, 0) << reference.output;
  const CommandResult ours = runCommand({OBRELLE_OTOOL_PATH, "-l", file.string()});
  EXPECT_EQ(ours.status, 0);
  EXPECT_EQ(ours.output, reference.output);
  // Equality with the reference cannot reveal a form that both print wrongly or that changed in
  // both. This check holds the chosen lines to fixed text.
  EXPECT_NE(ours.output.find(c.mustShow), std::string::npos) << ours.output;
}

// Unknown platforms and tools are padded to six upper-case digits, as 0xC to 0x00000C, but longer
// values are not cut: 0x1000000 keeps seven digits and 0xABCDEF12 eight. Addresses such as vmsize
// use lower case. A version's patch part appears when it is not 0, so 0x000E0000 is 14.0 and
// 0x00010203 is 1.2.3.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexFieldsAgainstReference,
    ::testing::Values(HexCase{"Intel64", intelSegmentsFile(true), "   vmsize 0xfedcba9876543210\n"},
                      HexCase{"Intel32", intelSegmentsFile(false), "   vmsize 0xfedcba98\n"},
                      HexCase{"Arm64UnknownPlatformAndTools",
                              armBuildVersionFile(true, 0xC, {4, 0x000E0000, 0xC, 0x00010000, 0x400, 0, 1, 0x000D0000}),
                              "  platform 0x00000C\n       sdk n/a\n     minos 11.0\n    ntools 4\n"
                              "      tool 0x000004\n   version 14.0\n      tool 0x00000C\n   version 1.0\n"
                              "      tool 0x000400\n   version 0.0\n      tool clang\n   version 13.0\n"},
                      HexCase{"Arm32WidePlatformAndTool",
                              armBuildVersionFile(false, 0x1000000, {0xABCDEF12, 0x00010203}),
                              "  platform 0x1000000\n       sdk n/a\n     minos 11.0\n    ntools 1\n"
                              "      tool 0xABCDEF12\n   version 1.2.3\n"}),
    [](const ::testing::TestParamInfo<HexCase>& param) { return param.param.name; });

// Things that are not regular files: one line, status 1, and never a wait on a FIFO.
TEST(NotARegularFile, OneLineAndStatusOne) {
  const fs::path dir = scratchDirectory("NotARegularFile");
  const fs::path fifo = dir / "fifo";
  // Without the FIFO its case would report a missing file instead, so a failure to create it ends
  // the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {(dir / "missing").string(), "No such file or directory"},
      {dir.string(), "is a directory"},
      {fifo.string(), "is a FIFO"},
      {"/dev/null", "is a character device"},
  };
  // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. The tool
  // must learn the kind of file without such an open, or this loop would hang instead of failing.
  for (const auto& c : cases) {
    const CommandResult result = runCommand({OBRELLE_OTOOL_PATH, "-L", c.path});
    EXPECT_EQ(result.output, "obrelle-otool: " + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(result.status, 1);
  }
}

// A path cannot smuggle a header line into the header listing's reader.
TEST(Messages, NoLineOfAMessageBeginsWithHexAfterTrimming) {
  const fs::path dir = scratchDirectory("Messages");
  // The file name holds a line break followed by text shaped like the number row of a header
  // listing. Printed as it is, the second half would start a line of its own.
  const std::string path = (dir / "x\n  0x1f 7 3 0 6 1 1 0").string();
  writeBytes(path, {'t', 'e', 'x', 't'});
  const CommandResult result = runCommand({OBRELLE_OTOOL_PATH, "-h", path});
  EXPECT_EQ(result.status, 1);
  // The line break is printed as "?", which keeps the message on one line. The spaces behind it
  // stay.
  EXPECT_EQ(result.output, "obrelle-otool: " + dir.string() + "/x?  0x1f 7 3 0 6 1 1 0: not a Mach-O file\n");
}

// How the -f listing of a case stands to the reference's.
enum class Reference {
  Same,            // every byte and the status
  SameListing,     // both fail with status 1: the listing (maybe none) is the same, the messages ours
  Our64BitMagic,   // the same but for the magic: the reference prints 0xcafebabe for 0xcafebabf
  NotComparedHere  // the reference's way differs on purpose; the case says why
};

// An empty option list stands for -f. A case that gives options of its own has to name the listing
// too, as the one with -arch does.
struct UniversalCase {
  std::string name;
  Bytes bytes;
  std::vector<std::string> options;  // before the path; -f unless given
  std::string expected;              // ours: standard output and standard error, {path} for the file
  int status;
  Reference reference;
};

void PrintTo(const UniversalCase& c, std::ostream* os) { *os << c.name; }

// Builds the expected text from rows of six strings in the order cputype, cpusubtype,
// capabilities, offset, size, align. The strings are written out in each case and not computed, so
// the table does not repeat the tool's arithmetic. nfat_arch is the number of rows.
std::string listing(const std::string& magic, const std::vector<std::vector<std::string>>& architectures) {
  std::string text = "Fat headers\nfat_magic " + magic + "\nnfat_arch " + std::to_string(architectures.size()) + "\n";
  for (std::size_t i = 0; i < architectures.size(); ++i) {
    const auto& f = architectures[i];
    text += "architecture " + std::to_string(i) + "\n    cputype " + f[0] + "\n    cpusubtype " + f[1] +
            "\n    capabilities " + f[2] + "\n    offset " + f[3] + "\n    size " + f[4] + "\n    align " + f[5] + "\n";
  }
  return text;
}

// A bare header without load commands: 32 bytes in the 64-bit form, which is the default, and 28
// in the other. File type 2 marks an executable.
Bytes thinHeader(std::uint32_t cputype, std::uint32_t cpusubtype, bool is64 = true, bool bigEndian = false) {
  return MachOBytes(is64, bigEndian, cputype, cpusubtype, 2).bytes();
}

// A universal file of the given entries, with a bare Mach header of each entry's processor
// at its offset (none for an entry of size 0), the file ending where the last one ends.
Bytes universalOf(const std::vector<FatEntry>& entries, bool fat64 = false) {
  // The entries are written as they are given, even when they contradict each other; the broken
  // layouts below depend on that.
  Bytes file = universalHeaderBytes(entries, fat64);
  for (const auto& entry : entries) {
    if (entry.size == 0) {
      // The file grows to the offset and is never shortened. An entry at offset 27, inside the 28
      // bytes of headers, therefore leaves the headers whole.
      if (file.size() < entry.offset) file.resize(static_cast<std::size_t>(entry.offset), 0);
      continue;
    }
    // The header is 64-bit whatever the processor, also for an i386 entry. The resize below fills
    // the rest of the slice with zeros, and a size under 32 would cut the header short.
    Bytes header = thinHeader(entry.cputype, entry.cpusubtype);
    header.resize(static_cast<std::size_t>(entry.size), 0);
    place(file, static_cast<std::size_t>(entry.offset), header);
  }
  return file;
}

std::vector<UniversalCase> universalCases() {
  // Most messages about a fault begin with the first entry's name. The variable with the colon
  // builds on the one before it, so their order in this declaration matters.
  const std::string first = "universal architecture 0 (x86_64)", x86_64 = first + ": ";
  std::vector<UniversalCase> all;
  // Sound files: the reference's listing, byte for byte.
  const Bytes twoSlices =
      universalBytes({{kX86_64, 3, x86_64Dylib("/usr/lib/a.dylib")}, {kArm64, 0, arm64Dylib("/usr/lib/a.dylib")}});
  // The headers take 8 + 2 * 20 = 48 bytes, and the align of 2^12 moves the slices to 4096 and
  // 8192. The size is that of the file inside, 80 bytes, without the padding behind it.
  all.push_back({"TwoSlices",
                 twoSlices,
                 {},
                 listing("0xcafebabe", {{"16777223", "3", "0x0", "4096", "80", "2^12 (4096)"},
                                        {"16777228", "0", "0x0", "8192", "80", "2^12 (4096)"}}),
                 0,
                 Reference::Same});
  // Sizes 76, 204 and 176 are those of the three builders above. The universal headers are
  // big-endian whatever the byte order of the slices, so the entries must be read the same way for
  // all three.
  all.push_back({"ThreeSlicesOfEveryWidthAndByteOrder",
                 universalBytes({{kArm, 9, armDylib()}, {kPpc, 0, ppcExecutable()}, {kPpc64, 0, ppc64Dylib()}}),
                 {},
                 listing("0xcafebabe", {{"12", "9", "0x0", "4096", "76", "2^12 (4096)"},
                                        {"18", "0", "0x0", "8192", "204", "2^12 (4096)"},
                                        {"16777234", "0", "0x0", "12288", "176", "2^12 (4096)"}}),
                 0,
                 Reference::Same});
  // The top byte of the stored subtype is listed apart: 0x80000003 gives cpusubtype 3 and
  // capabilities 0x80.
  all.push_back({"CapabilityBits",
                 universalOf({{kX86_64, 0x80000003, 4096, 32, 12}, {kArm64, 0x80000002, 8192, 32, 12}}),
                 {},
                 listing("0xcafebabe", {{"16777223", "3", "0x80", "4096", "32", "2^12 (4096)"},
                                        {"16777228", "2", "0x80", "8192", "32", "2^12 (4096)"}}),
                 0,
                 Reference::Same});
  // Numbers as unsigned as the fields: every bit of cputype, cpusubtype and capabilities.
  all.push_back({"UnknownProcessorWithEveryBitSet",
                 universalOf({{0xffffffff, 0xffffffff, 4096, 32, 12}}),
                 {},
                 listing("0xcafebabe", {{"4294967295", "16777215", "0xff", "4096", "32", "2^12 (4096)"}}),
                 0,
                 Reference::Same});
  // Offset 48 is the first byte behind the headers of two entries, 8 + 2 * 20, and is allowed with
  // align 2^0. 2^15 is the largest align accepted; one more is a fault in a case below.
  all.push_back({"SmallestAndLargestAlign",
                 universalOf({{kX86_64, 3, 48, 32, 0}, {kArm64, 0, 32768, 32, 15}}),
                 {},
                 listing("0xcafebabe", {{"16777223", "3", "0x0", "48", "32", "2^0 (1)"},
                                        {"16777228", "0", "0x0", "32768", "32", "2^15 (32768)"}}),
                 0,
                 Reference::Same});
  // A thin file has no universal headers, which is no error: nothing is printed, not even the
  // path, and the status is 0.
  all.push_back({"ThinFilesHaveNone", ppc64Dylib(), {}, "", 0, Reference::Same});
  all.push_back({"ThinFileOfTheOtherWidth", armDylib(), {}, "", 0, Reference::Same});
  // -f lists every slice whatever -arch names, as the reference does.
  all.push_back({"ArchNamesNoSlice",
                 twoSlices,
                 {"-arch", "ppc", "-f"},
                 listing("0xcafebabe", {{"16777223", "3", "0x0", "4096", "80", "2^12 (4096)"},
                                        {"16777228", "0", "0x0", "8192", "80", "2^12 (4096)"}}),
                 0,
                 Reference::Same});
  // The last digit f of the magic announces entries with 64-bit offsets and sizes. The rows read
  // the same as for 32-bit entries, so the magic line is the one place where the listings may
  // differ.
  all.push_back(
      {"SixtyFourBitEntries",
       universalBytes({{kArm64, 0, arm64Dylib("/usr/lib/b.dylib")}, {kX86_64, 8, thinHeader(kX86_64, 8)}}, true),
       {},
       listing("0xcafebabf", {{"16777228", "0", "0x0", "4096", "80", "2^12 (4096)"},
                              {"16777223", "8", "0x0", "8192", "32", "2^12 (4096)"}}),
       0,
       Reference::Our64BitMagic});
  {
    // A universal static library: its archive is not read, and it is no fault. The reference
    // adds an "Archive : PATH" line, which starts a listing of members that -f never lists.
    Bytes archive = universalHeaderBytes({{kX86_64, 3, 4096, 8, 12}});
    // The archive's eight-byte signature is the whole slice, which is enough to tell it from a
    // broken Mach-O file.
    place(archive, 4096, {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'});
    all.push_back({"ArchiveSlice",
                   archive,
                   {},
                   listing("0xcafebabe", {{"16777223", "3", "0x0", "4096", "8", "2^12 (4096)"}}),
                   0,
                   Reference::NotComparedHere});
  }

  // A broken layout is not listed (the reference lists none); every fault is named.
  all.push_back({"NoSlices",
                 universalHeaderBytes({}),
                 {},
                 "obrelle-otool: {path}: universal file without architectures (nfat_arch 0)\n",
                 1,
                 Reference::SameListing});
  // The last argument overrides the stored count. One entry makes 28 bytes, while three would need
  // 68, and not even the entry that is present gets listed.
  all.push_back({"EntriesPastTheEnd",
                 universalHeaderBytes({{kX86_64, 3, 4096, 32, 12}}, false, 3),
                 {},
                 "obrelle-otool: {path}: universal header: nfat_arch 3 runs past the end of the file (28 bytes)\n",
                 1,
                 Reference::SameListing});
  // The reference takes a header of 43 or more entries for a Java class file, which begins
  // with the same magic; ours reads it as the universal header it claims to be.
  all.push_back({"HugeNfatArch",
                 universalHeaderBytes({}, false, 0xffffffff),
                 {},
                 "obrelle-otool: {path}: universal header: nfat_arch 4294967295 runs past the end of the file (8 "
                 "bytes)\n",
                 1,
                 Reference::NotComparedHere});
  {
    Bytes pastTheEnd = universalOf({{kX86_64, 3, 4096, 32, 12}});
    // Four bytes of the 32-byte slice remain, so the offset itself lies inside the file and only
    // the end is outside.
    pastTheEnd.resize(4100);
    all.push_back(
        {"SlicePastTheEnd",
         pastTheEnd,
         {},
         "obrelle-otool: {path}: " + x86_64 + "offset 4096 size 32 runs past the end of the file (4100 bytes)\n",
         1,
         Reference::SameListing});
  }
  {
    // offset + size wraps around 2^64. The reference's own check wraps with it and lets the
    // entry through to a listing that marks it "(past end of file)"; ours names the fault.
    Bytes wraps = universalHeaderBytes({{kX86_64, 3, 0xfffffffffffff000, 0x2000, 12}}, true);
    // The wrapped sum of offset and size is 4096, exactly this file's length, so a check that adds
    // them in 64 bits would find the end in bounds. Comparing the size with what remains behind
    // the offset avoids the sum.
    wraps.resize(4096);
    all.push_back({"OffsetPlusSizeWraps",
                   wraps,
                   {},
                   "obrelle-otool: {path}: " + x86_64 +
                       "offset 18446744073709547520 size 8192 runs past the end of the file (4096 bytes)\n",
                   1,
                   Reference::NotComparedHere});
  }
  // The offset is one byte short of the end of the 28-byte headers. Size 0 and align 2^0 keep
  // other faults out of the expected text.
  all.push_back({"SliceInsideTheHeaders",
                 universalOf({{kX86_64, 3, 27, 0, 0}}),
                 {},
                 "obrelle-otool: {path}: " + x86_64 + "offset 27 lies inside the universal headers (28 bytes)\n",
                 1,
                 Reference::SameListing});
  // 65536 is a multiple of 2^16, so the limit on the exponent is the one rule broken here.
  all.push_back({"AlignAbove2To15",
                 universalOf({{kX86_64, 3, 65536, 32, 16}}),
                 {},
                 "obrelle-otool: {path}: " + x86_64 + "align 2^16 is larger than 2^15\n",
                 1,
                 Reference::SameListing});
  // Shifting by 200 is undefined for the integer types in C++, so the exponent has to be checked
  // before it is used. The offset is then not tested against it, and one message is expected, not
  // two.
  all.push_back({"AlignBeyondAnyShift",
                 universalOf({{kX86_64, 3, 4096, 32, 200}}),
                 {},
                 "obrelle-otool: {path}: " + x86_64 + "align 2^200 is larger than 2^15\n",
                 1,
                 Reference::SameListing});
  // 2^13 is 8192, and 4096 is half of it. The exponent itself is within the limit.
  all.push_back({"OffsetOffItsAlign",
                 universalOf({{kX86_64, 3, 4096, 32, 13}}),
                 {},
                 "obrelle-otool: {path}: " + x86_64 + "offset 4096 is not a multiple of its align 2^13\n",
                 1,
                 Reference::SameListing});
  // Capability bits make no other architecture.
  all.push_back(
      {"SameArchitectureTwice",
       universalOf({{kX86_64, 3, 4096, 32, 12}, {kArm64, 0, 8192, 32, 12}, {kX86_64, 0x80000003, 12288, 32, 12}}),
       {},
       "obrelle-otool: {path}: universal architecture 2 (x86_64): the same architecture as " + first + "\n",
       1,
       Reference::SameListing});
  // The first slice reaches from 4096 to 12288 and so covers the second, which starts at 8192. The
  // message belongs to the later entry and names the earlier one with its range.
  all.push_back({"Overlapping",
                 universalOf({{kX86_64, 3, 4096, 8192, 12}, {kArm64, 0, 8192, 32, 12}}),
                 {},
                 "obrelle-otool: {path}: universal architecture 1 (arm64): offset 8192 size 32 overlaps " + first +
                     " (offset 4096 size 8192)\n",
                 1,
                 Reference::SameListing});
  // Two empty slices share no byte, yet the same offset counts as an overlap. A plain comparison
  // of ranges, start before the other's end, would miss this case.
  all.push_back({"EmptySlicesAtOnePlace",
                 universalOf({{kX86_64, 3, 4096, 0, 12}, {kArm64, 0, 4096, 0, 12}}),
                 {},
                 "obrelle-otool: {path}: universal architecture 1 (arm64): offset 4096 size 0 overlaps " + first +
                     " (offset 4096 size 0)\n",
                 1,
                 Reference::SameListing});
  // Checking goes on after a fault. The order is by entry, and within an entry offset, align and
  // then the repeated architecture. Offset 20 breaks two rules: it is below 8 + 2 * 20 = 48, and
  // 20 leaves 4 when divided by 8.
  all.push_back({"SeveralFaultsEach",
                 universalOf({{kX86_64, 3, 20, 0, 3}, {kX86_64, 3, 4096, 32, 40}}),
                 {},
                 "obrelle-otool: {path}: " + x86_64 +
                     "offset 20 lies inside the universal headers (48 bytes)\n"
                     "obrelle-otool: {path}: " +
                     x86_64 +
                     "offset 20 is not a multiple of its align 2^3\n"
                     "obrelle-otool: {path}: universal architecture 1 (x86_64): align 2^40 is larger than 2^15\n"
                     "obrelle-otool: {path}: universal architecture 1 (x86_64): the same architecture as " +
                     first + "\n",
                 1,
                 Reference::SameListing});

  // A sound layout is listed; then what is wrong inside the slices.
  {
    // The first slice is empty and the second holds 16 letters. Neither disturbs the layout, so
    // both rows are listed before the messages, and the empty slice does not hide the fault of the
    // one behind it.
    Bytes notMachO = universalHeaderBytes({{kX86_64, 3, 4096, 0, 12}, {kArm64, 0, 8192, 16, 12}});
    place(notMachO, 8192, Bytes(16, 'x'));
    all.push_back({"SlicesThatAreNotMachO",
                   notMachO,
                   {},
                   listing("0xcafebabe", {{"16777223", "3", "0x0", "4096", "0", "2^12 (4096)"},
                                          {"16777228", "0", "0x0", "8192", "16", "2^12 (4096)"}}) +
                       "obrelle-otool: {path}: " + x86_64 +
                       "not a Mach-O file\n"
                       "obrelle-otool: {path}: universal architecture 1 (arm64): not a Mach-O file\n",
                   1,
                   Reference::SameListing});
  }
  {
    // The entry says 0x1234 and 0x56, listed as 4660 and 86, while the header in the slice is for
    // x86_64. The listing keeps the entry's numbers, and with no known name for them the message
    // uses the numbers as well.
    Bytes otherProcessor = universalHeaderBytes({{0x1234, 0x56, 4096, 32, 12}});
    place(otherProcessor, 4096, thinHeader(kX86_64, 3));
    all.push_back({"EntryAndSliceDisagree",
                   otherProcessor,
                   {},
                   listing("0xcafebabe", {{"4660", "86", "0x0", "4096", "32", "2^12 (4096)"}}) +
                       "obrelle-otool: {path}: universal architecture 0 (cputype 4660 cpusubtype 86): the slice's "
                       "Mach header says cputype 16777223\n",
                   1,
                   Reference::SameListing});
  }
  // The slice is a header with no commands behind it. The message gives the slice first and then
  // the place inside it, in the words used for a thin file.
  all.push_back({"BrokenSlice",
                 universalBytes({{kX86_64, 3, MachOBytes(true, false, kX86_64, 3, 2).ncmds(1000).bytes()}}),
                 {},
                 listing("0xcafebabe", {{"16777223", "3", "0x0", "4096", "32", "2^12 (4096)"}}) +
                     "obrelle-otool: {path}: " + x86_64 +
                     "load command 0: ncmds 1000 promises more load commands than sizeofcmds 0 holds\n",
                 1,
                 Reference::SameListing});

  // Not universal files at all: ours says so on standard error with status 1, as every listing
  // does, where the reference prints "is not an object file" on standard output with status 0.
  {
    Bytes littleEndian = twoSlices;
    // Reversing the first four bytes alone gives the magic a little-endian writer would leave. The
    // universal magic is accepted in big-endian order only.
    std::reverse(littleEndian.begin(), littleEndian.begin() + 4);
    all.push_back({"LittleEndianUniversalMagic",
                   littleEndian,
                   {},
                   "obrelle-otool: {path}: not a Mach-O file\n",
                   1,
                   Reference::NotComparedHere});
    // The same bytes under -h show that the refusal comes from recognising the file and not from
    // one listing.
    all.push_back({"LittleEndianUniversalMagicForTheHeader",
                   littleEndian,
                   {"-h"},
                   "obrelle-otool: {path}: not a Mach-O file\n",
                   1,
                   Reference::NotComparedHere});
  }
  // Six bytes hold the magic and half of the count, so there is no count to report and the message
  // speaks of the header's own length.
  all.push_back({"TruncatedUniversalHeader",
                 {0xca, 0xfe, 0xba, 0xbe, 0, 0},
                 {},
                 "obrelle-otool: {path}: truncated universal header (6 bytes, the header needs 8)\n",
                 1,
                 Reference::NotComparedHere});
  // The bytes match those of the earlier case for -h. A thin file has nothing to list here but is
  // still examined, and the fault is the same.
  all.push_back({"TruncatedThinHeader",
                 {0xcf, 0xfa, 0xed, 0xfe, 7, 0, 0, 1},
                 {},
                 "obrelle-otool: {path}: truncated Mach-O header (8 bytes, the header needs 32)\n",
                 1,
                 Reference::NotComparedHere});
  // The load commands are walked even though -f prints none of them. Two promised commands and
  // sizeofcmds 0 give a message and status 1 where a sound thin file gives silence and 0.
  all.push_back({"BrokenThinFile",
                 MachOBytes(true, false, kX86_64, 3, 2).ncmds(2).bytes(),
                 {},
                 "obrelle-otool: {path}: load command 0: ncmds 2 promises more load commands than sizeofcmds 0 holds\n",
                 1,
                 Reference::SameListing});
  return all;
}

// The lines of a run's output that are not error messages of the named program.
std::string withoutMessagesOf(const std::string& output, const std::string& prefix) {
  std::string kept;
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\n', at);
    // The line break belongs to the line and is kept with it. A last line without one ends at the
    // end of the text, which also ends the loop.
    end = end == std::string::npos ? output.size() : end + 1;
    // The comparison is clamped to the end of the text, so a final line shorter than the prefix is
    // simply unequal and kept.
    if (output.compare(at, prefix.size(), prefix) != 0) kept.append(output, at, end - at);
    at = end;
  }
  return kept;
}

class UniversalHeadersListing : public ::testing::TestWithParam<UniversalCase> {};

TEST_P(UniversalHeadersListing, ListsOrNamesTheFaultAsTheReferenceWhereItIsSound) {
  const UniversalCase& c = GetParam();
  const fs::path file = scratchDirectory("UniversalHeadersListing." + c.name) / c.name;
  writeBytes(file, c.bytes);
  // Both programs get the same arguments from this one function, so a difference in the results
  // cannot come from the command line.
  auto argv = [&](const std::string& tool) {
    std::vector<std::string> args = {tool};
    if (c.options.empty()) args.push_back("-f");
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file.string());
    return args;
  };
  // Our output is held to the written text first, whatever the reference does; the comparison
  // below comes on top of it.
  const CommandResult ours = runCommand(argv(OBRELLE_OTOOL_PATH));
  EXPECT_EQ(ours.output, replaceAll(c.expected, "{path}", file.string()));
  EXPECT_EQ(ours.status, c.status);

  const CommandResult reference = runCommand(argv(llvmOtoolPath()));
  // There is no default branch, so a compiler that warns about unhandled enumerators can point
  // here when one is added.
  switch (c.reference) {
    case Reference::Same:
      EXPECT_EQ(ours.output, reference.output);
      EXPECT_EQ(ours.status, reference.status);
      break;
    case Reference::SameListing:
      // The two tools word their faults differently and begin them with different names, so each
      // output is stripped by its own prefix. What remains is the listing, which may be empty.
      EXPECT_EQ(withoutMessagesOf(ours.output, "obrelle-otool: "),
                withoutMessagesOf(reference.output, std::string(llvmOtoolPath()) + ": error: "));
      // Our status was compared with the case's own value above, so just the reference's is left
      // to check. Its output is shown because it usually tells why it did not fail.
      EXPECT_EQ(reference.status, 1) << reference.output;
      break;
    case Reference::Our64BitMagic:
      // The substitution includes the words before the number and the line break after it, so it
      // touches that one line and nothing else in the listing.
      EXPECT_EQ(ours.output, replaceAll(reference.output, "fat_magic 0xcafebabe\n", "fat_magic 0xcafebabf\n"));
      EXPECT_EQ(ours.status, reference.status);
      break;
    case Reference::NotComparedHere:
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UniversalHeadersListing, ::testing::ValuesIn(universalCases()),
                         [](const ::testing::TestParamInfo<UniversalCase>& param) { return param.param.name; });

// Several files: each listing after the other, no path lines, a thin file adding nothing.
TEST(UniversalHeadersListing, SeveralFilesAsTheReferenceListsThem) {
  // The thin file stands between the two universal ones, so anything printed for it would split
  // the expected text. The last file has one slice at 16384, which is 2^14.
  const fs::path dir = scratchDirectory("UniversalHeadersSeveralFiles");
  writeBytes(dir / "fat", universalOf({{kX86_64, 3, 4096, 32, 12}, {kArm64, 0, 8192, 32, 12}}));
  writeBytes(dir / "thin", ppc64Dylib());
  writeBytes(dir / "i386", universalOf({{kI386, 3, 16384, 32, 14}}));
  const std::vector<std::string> paths = {(dir / "fat").string(), (dir / "thin").string(), (dir / "i386").string()};
  std::vector<std::string> ours = {OBRELLE_OTOOL_PATH, "-f"}, reference = {llvmOtoolPath(), "-f"};
  ours.insert(ours.end(), paths.begin(), paths.end());
  reference.insert(reference.end(), paths.begin(), paths.end());
  const CommandResult ourRun = runCommand(ours), referenceRun = runCommand(reference);
  EXPECT_EQ(ourRun.output, listing("0xcafebabe", {{"16777223", "3", "0x0", "4096", "32", "2^12 (4096)"},
                                                  {"16777228", "0", "0x0", "8192", "32", "2^12 (4096)"}}) +
                               listing("0xcafebabe", {{"7", "3", "0x0", "16384", "32", "2^14 (16384)"}}));
  EXPECT_EQ(ourRun.status, 0);
  EXPECT_EQ(ourRun.output, referenceRun.output);
  EXPECT_EQ(ourRun.status, referenceRun.status);
}

TEST(Usage, UsageLineAndStatusTwo) {
  // The usage text is the whole output of a wrong call: no listing is started and no message is
  // added.
  const std::string usage =
      "usage: obrelle-otool [-arch NAME] (-h | -l | -L | -o | -D | -f | --symbols | --signature) FILE...\n";
  // The calls lack an option, a file or the name after -arch, use an unknown option, or ask for
  // two listings at once. The long names need two dashes, so "-symbols" is refused too.
  const std::vector<std::vector<std::string>> argvs = {
      {OBRELLE_OTOOL_PATH},
      {OBRELLE_OTOOL_PATH, "/bin/sh"},
      {OBRELLE_OTOOL_PATH, "-L"},
      {OBRELLE_OTOOL_PATH, "-x", "/bin/sh"},
      {OBRELLE_OTOOL_PATH, "-L", "-h", "/bin/sh"},
      {OBRELLE_OTOOL_PATH, "-L", "-arch"},
      {OBRELLE_OTOOL_PATH, "-f", "-h", "/bin/sh"},
      {OBRELLE_OTOOL_PATH, "--symbols", "-L", "/bin/sh"},
      {OBRELLE_OTOOL_PATH, "-l", "--symbols", "/bin/sh"},
      {OBRELLE_OTOOL_PATH, "-symbols", "/bin/sh"},
  };
  for (const auto& argv : argvs) {
    const CommandResult result = runCommand(argv);
    EXPECT_EQ(result.output, usage) << argv.size();
    // Status 2 tells a wrong call from a file that could not be listed, which gives 1.
    EXPECT_EQ(result.status, 2);
  }
}

TEST(SeveralPaths, EachIsListedAndAnyFailureSetsTheStatus) {
  const fs::path dir = scratchDirectory("SeveralPaths");
  writeBytes(dir / "a.dylib", x86_64Dylib("/usr/lib/a.dylib"));
  writeBytes(dir / "b.dylib", arm64Dylib("/usr/lib/b.dylib"));
  // The missing file is in the middle, which shows that the tool goes on after a failure and that
  // the later success does not set the status back to 0.
  const CommandResult both = runCommand(
      {OBRELLE_OTOOL_PATH, "-D", (dir / "a.dylib").string(), (dir / "missing").string(), (dir / "b.dylib").string()});
  // The message stands between the two listings, so what was printed for the first file has to be
  // written out before the message goes to the other stream.
  EXPECT_EQ(both.output, (dir / "a.dylib").string() +
                             ":\n/usr/lib/a.dylib\nobrelle-otool: " + (dir / "missing").string() +
                             ": No such file or directory\n" + (dir / "b.dylib").string() + ":\n/usr/lib/b.dylib\n");
  EXPECT_EQ(both.status, 1);
}

}  // namespace
}  // namespace obrelle::testing
