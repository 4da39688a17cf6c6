// obrelle-otool on files written byte by byte: 32-bit and big-endian images, universal files,
// broken files and things that are not Mach-O files at all, each with its exact listing or
// message and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kLoadDylib = 0xc, kIdDylib = 0xd, kLoadWeakDylib = 0x80000018, kRpath = 0x8000001c;
constexpr std::uint32_t kI386 = 7, kX86_64 = 0x01000007, kPpc = 18, kPpc64 = 0x01000012, kArm = 12, kArm64 = 0x0100000c;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct Case {
  std::string name;
  Bytes bytes;
  std::vector<std::string> options;
  std::string expected;  // standard output and standard error; {path} stands for the file
  int status;
};

Bytes ppcExecutable() {
  return MachOBytes(false, true, kPpc, 0, 2, 0x85)
      .command(0xe, {12}, "/usr/lib/dyld")
      .dylib(kLoadDylib, "/usr/lib/libSystem.B.dylib", 0x00580100, 0x00010000)
      .dylib(kLoadDylib, "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", 0x02370216,
             0x012c0000)
      .bytes();
}

Bytes ppc64Dylib() {
  return MachOBytes(true, true, kPpc64, 0, 6)
      .dylib(kIdDylib, "/usr/lib/libppc64.dylib", 0x00020304, 0x00010000, 1)
      .dylib(kLoadWeakDylib, "/usr/lib/libweak.dylib", 0x00010000, 0x00010000)
      .command(kRpath, {12}, "@executable_path/../Frameworks")
      .bytes();
}

Bytes i386ObjC() {
  return MachOBytes(false, false, kI386, 3, 2)
      .imageInfoSegment("__OBJC", "__image_info", 0, 0x2)
      .dylib(kLoadDylib, "/usr/lib/libobjc.A.dylib", 0x00e40000, 0x00010000)
      .bytes();
}

Bytes armDylib() {
  return MachOBytes(false, false, kArm, 9, 6).dylib(kIdDylib, "/usr/lib/libarm.dylib", 0x00010203, 0x00010000).bytes();
}

Bytes x86_64Dylib(const std::string& id) {
  return MachOBytes(true, false, kX86_64, 3, 6).dylib(kIdDylib, id, 0x00010000, 0x00010000).bytes();
}

Bytes arm64Dylib(const std::string& id) {
  return MachOBytes(true, false, kArm64, 0, 6).dylib(kIdDylib, id, 0x00010000, 0x00010000).bytes();
}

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
  all.push_back({"BigEndian32Libraries",
                 ppcExecutable(),
                 {"-L"},
                 "{path}:\n"
                 "\t/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 88.1.0)\n"
                 "\t/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation "
                 "(compatibility version 300.0.0, current version 567.2.22)\n",
                 0});
  all.push_back({"BigEndian64Header",
                 ppc64Dylib(),
                 {"-h"},
                 "Mach header\n"
                 "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
                 " 0xfeedfacf 16777234          0  0x00           6     3        144 0x00000000\n",
                 0});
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
  all.push_back({"NoImageInfo", armDylib(), {"-o"}, "{path}:\n", 0});

  // Universal files: the host's slice, else the first; -arch picks by name.
  const Bytes fat32 = universalBytes(
      {{kI386, 3,
        MachOBytes(false, false, kI386, 3, 6).dylib(kIdDylib, "/usr/lib/libi386.dylib", 0x10000, 0x10000).bytes()},
       {kPpc, 0,
        MachOBytes(false, true, kPpc, 0, 6).dylib(kIdDylib, "/usr/lib/libppc.dylib", 0x10000, 0x10000).bytes()}});
  all.push_back({"UniversalFirstSliceWithoutHost", fat32, {"-D"}, "{path}:\n/usr/lib/libi386.dylib\n", 0});
  all.push_back({"UniversalPickedByName", fat32, {"-arch", "ppc", "-D"}, "{path}:\n/usr/lib/libppc.dylib\n", 0});
  all.push_back({"UniversalWithoutTheNamedSlice",
                 fat32,
                 {"-arch", "arm64", "-D"},
                 "obrelle-otool: {path}: universal file does not contain architecture arm64 (it holds i386, ppc)\n",
                 1});
  const Bytes fat64 = universalBytes(
      {{kArm64, 0, arm64Dylib("/usr/lib/libarm64.dylib")}, {kX86_64, 3, x86_64Dylib("/usr/lib/libx86_64.dylib")}},
      true);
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
  all.push_back({"CmdsizeTooSmall",
                 MachOBytes(true, false, kX86_64, 3, 2)
                     .dylib(kLoadDylib, "/usr/lib/libok.dylib", 0x10000, 0x10000)
                     .command(kLoadDylib, {24, 0, 0, 0}, "", 4)
                     .bytes(),
                 {"-L"},
                 "{path}:\n\t/usr/lib/libok.dylib (compatibility version 1.0.0, current version 1.0.0)\n"
                 "obrelle-otool: {path}: load command 1 (LC_LOAD_DYLIB): cmdsize 4 is smaller than 8\n",
                 1});
  all.push_back({"CmdsizePastSizeofcmds",
                 MachOBytes(true, false, kX86_64, 3, 2).command(kRpath, {12}, "/x", 4096).bytes(),
                 {"-l"},
                 "{path}:\nMach header\n"
                 "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
                 " 0xfeedfacf 16777223          3  0x00           2     1         16 0x00000000\n"
                 "obrelle-otool: {path}: load command 0 (LC_RPATH): cmdsize 4096 runs past the end of the load "
                 "commands\n",
                 1});
  all.push_back({"SizeofcmdsPastTheFile",
                 MachOBytes(false, false, kI386, 3, 6)
                     .dylib(kIdDylib, "/usr/lib/libshort.dylib", 0x10000, 0x10000)
                     .sizeofcmds(0x7fffffff)
                     .bytes(),
                 {"-D"},
                 "{path}:\n/usr/lib/libshort.dylib\n"
                 "obrelle-otool: {path}: mach header: sizeofcmds 2147483647 runs past the end of the file (76 bytes)\n",
                 1});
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
    for (std::size_t i = 32 + 24; i < noNul.size(); ++i) noNul[i] = 'x';  // the NUL and the padding
    all.push_back({"NameWithoutNul",
                   noNul,
                   {"-L"},
                   "{path}:\nobrelle-otool: {path}: load command 0 (LC_LOAD_DYLIB): name at offset 24 has no "
                   "terminating NUL inside the command\n",
                   1});
  }
  {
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
    slicePastEnd.resize(4100);
    all.push_back({"UniversalSlicePastTheEnd",
                   slicePastEnd,
                   {"-L"},
                   "obrelle-otool: {path}: universal architecture 0 (x86_64): offset 4096 size 80 runs past the end "
                   "of the file (4100 bytes)\n",
                   1});
  }
  {
    Bytes manyArches = {0xca, 0xfe, 0xba, 0xbe, 0x7f, 0xff, 0xff, 0xff};
    all.push_back({"UniversalHeaderPastTheEnd",
                   manyArches,
                   {"-h"},
                   "obrelle-otool: {path}: universal header: nfat_arch 2147483647 runs past the end of the file (8 "
                   "bytes)\n",
                   1});
  }
  all.push_back({"TruncatedHeader",
                 {0xcf, 0xfa, 0xed, 0xfe, 7, 0, 0, 1},
                 {"-h"},
                 "obrelle-otool: {path}: truncated Mach-O header (8 bytes, the header needs 32)\n",
                 1});
  all.push_back(
      {"NotMachO", {'0', 'x', '1', 'f', ' ', '7', '\n'}, {"-h"}, "obrelle-otool: {path}: not a Mach-O file\n", 1});
  all.push_back({"Empty", {}, {"-L"}, "obrelle-otool: {path}: not a Mach-O file (empty)\n", 1});
  return all;
}

class ByteBuiltFile : public ::testing::TestWithParam<Case> {};

TEST_P(ByteBuiltFile, ListsOrNamesTheFault) {
  const Case& c = GetParam();
  const fs::path file = scratchDirectory("ByteBuiltFile." + c.name) / c.name;
  writeBytes(file, c.bytes);
  std::vector<std::string> argv = {OBRELLE_OTOOL_PATH};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back(file.string());
  const CommandResult result = runCommand(argv, {"TZ=UTC"});
  EXPECT_EQ(result.output, replaceAll(c.expected, "{path}", file.string()));
  EXPECT_EQ(result.status, c.status);
}

std::string caseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ByteBuiltFile, ::testing::ValuesIn(cases()), caseName);

// The reference tool reads our big-endian and 32-bit bytes the same way.
TEST(ByteBuiltFileAgainstReference, BigEndianHeaderAndLibraries) {
  const fs::path file = scratchDirectory("ByteBuiltFileAgainstReference") / "ppc-tool";
  writeBytes(file, ppcExecutable());
  for (const char* option : {"-h", "-L"}) {
    const CommandResult reference = runCommand({llvmOtoolPath(), option, file.string()});
    const CommandResult ours = runCommand({OBRELLE_OTOOL_PATH, option, file.string()});
    EXPECT_EQ(ours.output, reference.output) << option;
  }
}

using Words = std::vector<std::uint32_t>;

Words operator+(Words a, const Words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A 16-byte name field as the words of a little-endian file.
Words nameWords(const std::string& name) {
  Words out(4, 0);
  for (std::size_t i = 0; i < name.size() && i < 16; ++i)
    out[i / 4] |= std::uint32_t{static_cast<unsigned char>(name[i])} << (8 * (i % 4));
  return out;
}

// An address-sized field of a little-endian file: one word, or two with the low one first.
Words addressWords(bool wide, std::uint64_t value) {
  if (!wide) return {static_cast<std::uint32_t>(value)};
  return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

// A dSYM, so that the reference takes sections whose contents are not in the file: a segment
// of two sections, LC_ROUTINES(_64), a command nobody knows and an Intel thread state.
Bytes intelSegmentsFile(bool wide) {
  const Words section1 = nameWords("__text") + nameWords("__TEXT") +
                         addressWords(wide, wide ? 0xABCDEF0123456789 : 0xABCDEF01) + addressWords(wide, 0xA) +
                         Words{0, 4, 0, 0, 0x8000040A, 0xFEDCBA98, 0xAB} + (wide ? Words{0} : Words{});
  const Words section2 = nameWords("__bss") + nameWords("__DATA") + addressWords(wide, 0x1F00) +
                         addressWords(wide, 0xBEEF) + Words{0, 31, 0, 0, 0x1, 0, 0} + (wide ? Words{0} : Words{});
  const Words segment = nameWords("__TEXT") + addressWords(wide, 0x1000) +
                        addressWords(wide, wide ? 0xFEDCBA9876543210 : 0xFEDCBA98) + addressWords(wide, 0) +
                        addressWords(wide, 0) + Words{0xABCDEF07, 0x5, 2, 0xABC} + section1 + section2;
  Words routines = addressWords(wide, wide ? 0xABCDEF0123456789 : 0xABCDEF01) + addressWords(wide, 0xAB);
  for (int i = 0; i < 6; ++i) routines = routines + addressWords(wide, 0);
  Words thread = wide ? Words{4, 42} : Words{1, 16};
  for (std::uint32_t i = 0; i < (wide ? 21u : 16u); ++i)
    thread = thread + addressWords(wide, wide ? 0xABCDEF0123456700 + i : 0xABCDEF00 + i);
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
  Words thread = wide ? Words{6, 68} : Words{1, 17};
  for (std::uint32_t i = 0; i < (wide ? 33u : 17u); ++i)
    thread = thread + addressWords(wide, wide ? 0xABCDEF0123456700 + i : 0xABCDEF00 + i);
  if (wide) thread = thread + Words{0xABCDEF12, 0};  // cpsr and its padding
  const auto ntools = static_cast<std::uint32_t>(toolsAndVersions.size() / 2);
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

void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

class HexFieldsAgainstReference : public ::testing::TestWithParam<HexCase> {};

// Every hex field of -l, with letters and high bits that show a wrong case or width.
TEST_P(HexFieldsAgainstReference, SameWidthAndCase) {
  const HexCase& c = GetParam();
  const fs::path file = scratchDirectory("HexFieldsAgainstReference." + c.name) / c.name;
  writeBytes(file, c.bytes);
  const CommandResult reference = runCommand({llvmOtoolPath(), "-l", file.string()});
  ASSERT_EQ(reference.status, 0) << reference.output;
  const CommandResult ours = runCommand({OBRELLE_OTOOL_PATH, "-l", file.string()});
  EXPECT_EQ(ours.status, 0);
  EXPECT_EQ(ours.output, reference.output);
  EXPECT_NE(ours.output.find(c.mustShow), std::string::npos) << ours.output;
}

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
  for (const auto& c : cases) {
    const CommandResult result = runCommand({OBRELLE_OTOOL_PATH, "-L", c.path});
    EXPECT_EQ(result.output, "obrelle-otool: " + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(result.status, 1);
  }
}

// A path cannot smuggle a header line into the header listing's reader.
TEST(Messages, NoLineOfAMessageBeginsWithHexAfterTrimming) {
  const fs::path dir = scratchDirectory("Messages");
  const std::string path = (dir / "x\n  0x1f 7 3 0 6 1 1 0").string();
  writeBytes(path, {'t', 'e', 'x', 't'});
  const CommandResult result = runCommand({OBRELLE_OTOOL_PATH, "-h", path});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "obrelle-otool: " + dir.string() + "/x?  0x1f 7 3 0 6 1 1 0: not a Mach-O file\n");
}

TEST(Usage, UsageLineAndStatusTwo) {
  const std::string usage = "usage: obrelle-otool [-arch NAME] (-h | -l | -L | -o | -D) FILE...\n";
  const std::vector<std::vector<std::string>> argvs = {
      {OBRELLE_OTOOL_PATH},
      {OBRELLE_OTOOL_PATH, "/bin/sh"},
      {OBRELLE_OTOOL_PATH, "-L"},
      {OBRELLE_OTOOL_PATH, "-x", "/bin/sh"},
      {OBRELLE_OTOOL_PATH, "-L", "-h", "/bin/sh"},
      {OBRELLE_OTOOL_PATH, "-L", "-arch"},
  };
  for (const auto& argv : argvs) {
    const CommandResult result = runCommand(argv);
    EXPECT_EQ(result.output, usage) << argv.size();
    EXPECT_EQ(result.status, 2);
  }
}

TEST(SeveralPaths, EachIsListedAndAnyFailureSetsTheStatus) {
  const fs::path dir = scratchDirectory("SeveralPaths");
  writeBytes(dir / "a.dylib", x86_64Dylib("/usr/lib/a.dylib"));
  writeBytes(dir / "b.dylib", arm64Dylib("/usr/lib/b.dylib"));
  const CommandResult both = runCommand(
      {OBRELLE_OTOOL_PATH, "-D", (dir / "a.dylib").string(), (dir / "missing").string(), (dir / "b.dylib").string()});
  EXPECT_EQ(both.output, (dir / "a.dylib").string() +
                             ":\n/usr/lib/a.dylib\nobrelle-otool: " + (dir / "missing").string() +
                             ": No such file or directory\n" + (dir / "b.dylib").string() + ":\n/usr/lib/b.dylib\n");
  EXPECT_EQ(both.status, 1);
}

}  // namespace
}  // namespace obrelle::testing
