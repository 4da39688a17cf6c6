// obrelle-otool on files written byte by byte: 32-bit and big-endian images, universal files,
// broken files and things that are not Mach-O files at all, each with its exact listing or
// message and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "MachOBytes.h"
#include "MachOFixtures.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kLoadDylib = 0xc, kIdDylib = 0xd, kLoadWeakDylib = 0x80000018, kRpath = 0x8000001c;
constexpr std::uint32_t kI386 = 7, kX86_64 = 0x01000007, kPpc = 18, kPpc64 = 0x01000012, kArm = 12,
                        kArm64 = 0x0100000c;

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
  all.push_back({"BigEndian32Header", ppcExecutable(), {"-h"},
                 "Mach header\n"
                 "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
                 " 0xfeedface      18          0  0x00           2     3        176 0x00000085\n",
                 0});
  all.push_back({"BigEndian32Libraries", ppcExecutable(), {"-L"},
                 "{path}:\n"
                 "\t/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 88.1.0)\n"
                 "\t/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation "
                 "(compatibility version 300.0.0, current version 567.2.22)\n",
                 0});
  all.push_back({"BigEndian64Header", ppc64Dylib(), {"-h"},
                 "Mach header\n"
                 "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
                 " 0xfeedfacf 16777234          0  0x00           6     3        144 0x00000000\n",
                 0});
  all.push_back({"BigEndian64Libraries", ppc64Dylib(), {"-L"},
                 "{path}:\n"
                 "\t/usr/lib/libppc64.dylib (compatibility version 1.0.0, current version 2.3.4)\n"
                 "\t/usr/lib/libweak.dylib (compatibility version 1.0.0, current version 1.0.0)\n",
                 0});
  all.push_back({"BigEndian64InstallName", ppc64Dylib(), {"-D"}, "{path}:\n/usr/lib/libppc64.dylib\n", 0});
  all.push_back({"BigEndian64DylibAndRpathBlocks", ppc64Dylib(), {"-l"},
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
  all.push_back({"Intel32ImageInfo", i386ObjC(), {"-o"},
                 "{path}:\nContents of (__OBJC,__image_info) section\n  version 0\n    flags 0x2\n", 0});
  all.push_back({"Arm32Libraries", armDylib(), {"-L"},
                 "{path}:\n\t/usr/lib/libarm.dylib (compatibility version 1.0.0, current version 1.2.3)\n", 0});
  all.push_back({"NoImageInfo", armDylib(), {"-o"}, "{path}:\n", 0});

  // Universal files: the host's slice, else the first; -arch picks by name.
  const Bytes fat32 = universalBytes({{kI386, 3, MachOBytes(false, false, kI386, 3, 6)
                                                     .dylib(kIdDylib, "/usr/lib/libi386.dylib", 0x10000, 0x10000)
                                                     .bytes()},
                                      {kPpc, 0, MachOBytes(false, true, kPpc, 0, 6)
                                                    .dylib(kIdDylib, "/usr/lib/libppc.dylib", 0x10000, 0x10000)
                                                    .bytes()}});
  all.push_back({"UniversalFirstSliceWithoutHost", fat32, {"-D"}, "{path}:\n/usr/lib/libi386.dylib\n", 0});
  all.push_back({"UniversalPickedByName", fat32, {"-arch", "ppc", "-D"}, "{path}:\n/usr/lib/libppc.dylib\n", 0});
  all.push_back({"UniversalWithoutTheNamedSlice", fat32, {"-arch", "arm64", "-D"},
                 "obrelle-otool: {path}: universal file does not contain architecture arm64 (it holds i386, ppc)\n",
                 1});
  const Bytes fat64 = universalBytes(
      {{kArm64, 0, arm64Dylib("/usr/lib/libarm64.dylib")}, {kX86_64, 3, x86_64Dylib("/usr/lib/libx86_64.dylib")}},
      true);
  all.push_back({"Universal64HostSlice", fat64, {"-D"}, "{path}:\n/usr/lib/libx86_64.dylib\n", 0});
  all.push_back({"Universal64ByName", fat64, {"-arch", "arm64", "-D"}, "{path}:\n/usr/lib/libarm64.dylib\n", 0});

  // Broken files: what is sound, then the place and the fault.
  all.push_back({"NcmdsLies",
                 MachOBytes(true, false, kX86_64, 3, 6).dylib(kIdDylib, "/usr/lib/liar.dylib", 0x10000, 0x10000)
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
    Bytes noNul = MachOBytes(true, false, kX86_64, 3, 2).command(kLoadDylib, {24, 0, 0x10000, 0x10000}, "/usr/lib/x")
                      .bytes();
    for (std::size_t i = 32 + 24; i < noNul.size(); ++i) noNul[i] = 'x';  // the NUL and the padding
    all.push_back({"NameWithoutNul", noNul, {"-L"},
                   "{path}:\nobrelle-otool: {path}: load command 0 (LC_LOAD_DYLIB): name at offset 24 has no "
                   "terminating NUL inside the command\n",
                   1});
  }
  {
    Bytes sections = MachOBytes(true, false, kX86_64, 3, 2)
                         .command(0x19, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 7, 0})
                         .bytes();
    all.push_back({"SegmentWithMoreSectionsThanItHolds", sections, {"-o"},
                   "{path}:\nobrelle-otool: {path}: load command 0 (LC_SEGMENT_64): nsects 7 needs 632 bytes, more "
                   "than cmdsize 80\n",
                   1});
  }
  {
    Bytes slicePastEnd = universalBytes({{kX86_64, 3, x86_64Dylib("/usr/lib/a.dylib")}});
    slicePastEnd.resize(4100);
    all.push_back({"UniversalSlicePastTheEnd", slicePastEnd, {"-L"},
                   "obrelle-otool: {path}: universal architecture 0 (x86_64): offset 4096 size 80 runs past the end "
                   "of the file (4100 bytes)\n",
                   1});
  }
  {
    Bytes manyArches = {0xca, 0xfe, 0xba, 0xbe, 0x7f, 0xff, 0xff, 0xff};
    all.push_back({"UniversalHeaderPastTheEnd", manyArches, {"-h"},
                   "obrelle-otool: {path}: universal header: nfat_arch 2147483647 runs past the end of the file (8 "
                   "bytes)\n",
                   1});
  }
  all.push_back({"TruncatedHeader", {0xcf, 0xfa, 0xed, 0xfe, 7, 0, 0, 1}, {"-h"},
                 "obrelle-otool: {path}: truncated Mach-O header (8 bytes, the header needs 32)\n", 1});
  all.push_back({"NotMachO", {'0', 'x', '1', 'f', ' ', '7', '\n'}, {"-h"}, "obrelle-otool: {path}: not a Mach-O file\n",
                 1});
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
  EXPECT_EQ(both.output, (dir / "a.dylib").string() + ":\n/usr/lib/a.dylib\nobrelle-otool: " +
                             (dir / "missing").string() + ": No such file or directory\n" +
                             (dir / "b.dylib").string() + ":\n/usr/lib/b.dylib\n");
  EXPECT_EQ(both.status, 1);
}

}  // namespace
}  // namespace obrelle::testing
