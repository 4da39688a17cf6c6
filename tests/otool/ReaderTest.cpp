// The reader on its own: bounds that must hold for any bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "otool/macho/LoadCommandKinds.h"
#include "otool/macho/MachOReader.h"
#include "support/MachOBytes.h"

namespace obrelle::testing {
namespace {

using macho::ByteView;

TEST(ByteView, RefusesReadsThatLeaveTheWindowEvenWhenTheSumWouldWrap) {
  const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const ByteView view(bytes, false);
  std::uint32_t word = 0;
  EXPECT_TRUE(view.copyOut(4, 4, &word));
  EXPECT_FALSE(view.copyOut(5, 4, &word));
  EXPECT_FALSE(view.copyOut(std::numeric_limits<std::uint64_t>::max() - 1, 4, &word));
  EXPECT_FALSE(view.copyOut(4, std::numeric_limits<std::uint64_t>::max() - 2, &word));
  EXPECT_FALSE(view.window(2, std::numeric_limits<std::uint64_t>::max()).has_value());
  EXPECT_TRUE(view.copyOut(8, 0, &word));
}

TEST(ByteView, TextNeedsItsNulInsideTheWindow) {
  const unsigned char bytes[] = {'a', 'b', 0, 'c', 'd'};
  const ByteView view(bytes, false);
  EXPECT_EQ(view.cString(0).value(), "ab");
  EXPECT_EQ(view.cString(2).value(), "");
  EXPECT_FALSE(view.cString(3).has_value());
  EXPECT_FALSE(view.cString(5).has_value());
}

TEST(ByteView, SwapsRecordsOfTheOtherByteOrder) {
  // Written big-endian; "swapped" means the file's order is not the host's.
  const unsigned char bytes[] = {0xfe, 0xed, 0xfa, 0xce, 0, 0, 0, 0};
  const bool hostIsLittle = std::endian::native == std::endian::little;
  EXPECT_EQ(ByteView(bytes, hostIsLittle).read<std::uint32_t>(0).value(), 0xfeedfaceu);
  EXPECT_EQ(ByteView(bytes, hostIsLittle).read<std::uint64_t>(0).value(), 0xfeedface00000000u);
}

TEST(Reader, AHugeNcmdsEndsWithinTheLoadCommands) {
  const Bytes bytes =
      MachOBytes(true, false, 0x01000007, 3, 2).command(0x26, {0, 0}).command(0x29, {0, 0}).ncmds(0xffffffff).bytes();
  const auto result = macho::readImage(bytes);
  ASSERT_TRUE(result.image.has_value());
  EXPECT_EQ(result.image->commands.size(), 2u);
  ASSERT_EQ(result.image->problems.size(), 1u);
  EXPECT_EQ(result.image->problems[0],
            "load command 2: ncmds 4294967295 promises more load commands than sizeofcmds 32 holds");
}

TEST(Reader, ACommandTooSmallForItsKindIsNamed) {
  const Bytes bytes = MachOBytes(true, false, 0x01000007, 3, 2).command(0x1b, {1, 2}).bytes();  // LC_UUID, 16 bytes
  const auto result = macho::readImage(bytes);
  ASSERT_TRUE(result.image.has_value());
  ASSERT_EQ(result.image->problems.size(), 1u);
  EXPECT_EQ(result.image->problems[0],
            "load command 0 (LC_UUID): cmdsize 16 is too small for the command (it needs 24)");
}

// Every kind the program knows, written out here rather than taken from its table: the name,
// the least cmdsize the reader accepts (0: any) and the label of the string field.
struct KnownKind {
  std::uint32_t cmd;
  const char* name;
  std::uint32_t least;
  const char* label;
};
constexpr KnownKind kKnownKinds[] = {
    {0x1, "LC_SEGMENT", 56, nullptr},
    {0x2, "LC_SYMTAB", 24, nullptr},
    {0x3, "LC_SYMSEG", 0, nullptr},
    {0x4, "LC_THREAD", 0, nullptr},
    {0x5, "LC_UNIXTHREAD", 0, nullptr},
    {0x6, "LC_LOADFVMLIB", 0, nullptr},
    {0x7, "LC_IDFVMLIB", 0, nullptr},
    {0x8, "LC_IDENT", 0, nullptr},
    {0x9, "LC_FVMFILE", 0, nullptr},
    {0xa, "LC_PREPAGE", 0, nullptr},
    {0xb, "LC_DYSYMTAB", 80, nullptr},
    {0xc, "LC_LOAD_DYLIB", 24, "name"},
    {0xd, "LC_ID_DYLIB", 24, "name"},
    {0xe, "LC_LOAD_DYLINKER", 12, "name"},
    {0xf, "LC_ID_DYLINKER", 12, "name"},
    {0x10, "LC_PREBOUND_DYLIB", 0, nullptr},
    {0x11, "LC_ROUTINES", 40, nullptr},
    {0x12, "LC_SUB_FRAMEWORK", 12, "umbrella"},
    {0x13, "LC_SUB_UMBRELLA", 12, "sub_umbrella"},
    {0x14, "LC_SUB_CLIENT", 12, "client"},
    {0x15, "LC_SUB_LIBRARY", 12, "sub_library"},
    {0x16, "LC_TWOLEVEL_HINTS", 0, nullptr},
    {0x17, "LC_PREBIND_CKSUM", 0, nullptr},
    {0x80000018, "LC_LOAD_WEAK_DYLIB", 24, "name"},
    {0x19, "LC_SEGMENT_64", 72, nullptr},
    {0x1a, "LC_ROUTINES_64", 72, nullptr},
    {0x1b, "LC_UUID", 24, nullptr},
    {0x8000001c, "LC_RPATH", 12, "path"},
    {0x1d, "LC_CODE_SIGNATURE", 16, nullptr},
    {0x1e, "LC_SEGMENT_SPLIT_INFO", 16, nullptr},
    {0x8000001f, "LC_REEXPORT_DYLIB", 24, "name"},
    {0x20, "LC_LAZY_LOAD_DYLIB", 24, "name"},
    {0x21, "LC_ENCRYPTION_INFO", 20, nullptr},
    {0x22, "LC_DYLD_INFO", 48, nullptr},
    {0x80000022, "LC_DYLD_INFO_ONLY", 48, nullptr},
    {0x80000023, "LC_LOAD_UPWARD_DYLIB", 24, "name"},
    {0x24, "LC_VERSION_MIN_MACOSX", 16, nullptr},
    {0x25, "LC_VERSION_MIN_IPHONEOS", 16, nullptr},
    {0x26, "LC_FUNCTION_STARTS", 16, nullptr},
    {0x27, "LC_DYLD_ENVIRONMENT", 12, "name"},
    {0x80000028, "LC_MAIN", 24, nullptr},
    {0x29, "LC_DATA_IN_CODE", 16, nullptr},
    {0x2a, "LC_SOURCE_VERSION", 16, nullptr},
    {0x2b, "LC_DYLIB_CODE_SIGN_DRS", 16, nullptr},
    {0x2c, "LC_ENCRYPTION_INFO_64", 24, nullptr},
    {0x2d, "LC_LINKER_OPTION", 12, nullptr},
    {0x2e, "LC_LINKER_OPTIMIZATION_HINT", 16, nullptr},
    {0x2f, "LC_VERSION_MIN_TVOS", 16, nullptr},
    {0x30, "LC_VERSION_MIN_WATCHOS", 16, nullptr},
    {0x31, "LC_NOTE", 40, nullptr},
    {0x32, "LC_BUILD_VERSION", 24, nullptr},
    {0x80000033, "LC_DYLD_EXPORTS_TRIE", 16, nullptr},
    {0x80000034, "LC_DYLD_CHAINED_FIXUPS", 16, nullptr},
    {0x80000035, "LC_FILESET_ENTRY", 0, nullptr},
};

// The problems the reader finds in a 32-bit file holding one command of cmd, of 8 + 4 * words
// bytes, all of them zero but the first, which is firstWord.
std::vector<std::string> problemsOfOne(std::uint32_t cmd, std::uint32_t words, std::uint32_t firstWord = 0) {
  std::vector<std::uint32_t> body(words, 0);
  if (words > 0) body[0] = firstWord;
  const auto result = macho::readImage(MachOBytes(false, false, 7, 3, 2).command(cmd, body).bytes());
  EXPECT_TRUE(result.image.has_value()) << result.error;
  return result.image ? result.image->problems : std::vector<std::string>{"no image: " + result.error};
}

TEST(Reader, EveryKnownKindHasItsNameLeastSizeAndStringLabel) {
  for (const KnownKind& kind : kKnownKinds) {
    SCOPED_TRACE(kind.name);
    const std::string place = std::string("load command 0 (") + kind.name + "): ";
    ASSERT_NE(macho::loadCommandName(kind.cmd), nullptr);
    EXPECT_STREQ(macho::loadCommandName(kind.cmd), kind.name);
    EXPECT_EQ(macho::describeLoadCommand(kind.cmd), kind.name);
    if (kind.least == 0) {
      EXPECT_TRUE(problemsOfOne(kind.cmd, 0).empty());
      continue;
    }
    const std::uint32_t words = (kind.least - 8) / 4;
    EXPECT_TRUE(problemsOfOne(kind.cmd, words).empty());
    EXPECT_EQ(problemsOfOne(kind.cmd, words - 1),
              std::vector<std::string>{place + "cmdsize " + std::to_string(kind.least - 4) +
                                       " is too small for the command (it needs " + std::to_string(kind.least) + ")"});
    if (kind.label != nullptr) {
      // The string field comes first after cmdsize; an offset of cmdsize lies just outside.
      EXPECT_EQ(problemsOfOne(kind.cmd, words, kind.least),
                std::vector<std::string>{place + kind.label + " offset " + std::to_string(kind.least) +
                                         " lies outside the command (cmdsize " + std::to_string(kind.least) + ")"});
    }
  }
}

TEST(Reader, KindsOutsideTheTableHaveNoNameAndNoSizeCheck) {
  for (const std::uint32_t cmd : {0x0u, 0x35u, 0x36u, 0x8000000cu, 0x80000001u, 0xffffffffu}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(macho::loadCommandName(cmd), nullptr);
    char expected[32];
    std::snprintf(expected, sizeof expected, "cmd 0x%08x", static_cast<unsigned>(cmd));
    EXPECT_EQ(macho::describeLoadCommand(cmd), expected);
    EXPECT_TRUE(problemsOfOne(cmd, 0).empty());
  }
}

constexpr std::uint32_t kI386 = 7, kX86_64 = 0x01000007, kPpc = 18, kArm64 = 0x0100000c;

Bytes thinHeader(std::uint32_t cputype, std::uint32_t cpusubtype, bool is64 = true, bool bigEndian = false) {
  return MachOBytes(is64, bigEndian, cputype, cpusubtype, 2).bytes();
}

struct NamesCase {
  const char* name;
  Bytes bytes;
  std::vector<std::string> names;
};

// Every slice by the name -arch takes, in the header's order; a file that is neither thin
// nor universal, or whose headers do not lie in it, has none.
TEST(ArchitectureNames, OfEverySliceOrOfTheThinFile) {
  Bytes littleEndianMagic = universalBytes({{kX86_64, 3, thinHeader(kX86_64, 3)}});
  std::reverse(littleEndianMagic.begin(), littleEndianMagic.begin() + 4);
  std::reverse(littleEndianMagic.begin() + 4, littleEndianMagic.begin() + 8);
  const Bytes thin = thinHeader(kX86_64, 3);
  const NamesCase cases[] = {
      {"Thin64", thinHeader(kX86_64, 3), {"x86_64"}},
      {"Thin32BigEndian", thinHeader(kPpc, 0, false, true), {"ppc"}},
      {"ThinWithCapabilities", thinHeader(kArm64, 0x80000002), {"arm64e"}},
      {"Universal32",
       universalBytes({{kI386, 3, thinHeader(kI386, 3, false)}, {kPpc, 0, thinHeader(kPpc, 0, false, true)}}),
       {"i386", "ppc"}},
      {"Universal64",
       universalBytes({{kArm64, 0, thinHeader(kArm64, 0)}, {kX86_64, 8, thinHeader(kX86_64, 8)}}, true),
       {"arm64", "x86_64h"}},
      // The names are the header's; what the slices hold is not read.
      {"UnknownProcessorAndEmptySlice",
       universalBytes({{0x1234, 0x80000056, {}}, {kX86_64, 3, {'x'}}}),
       {"cputype 4660 cpusubtype 86", "x86_64"}},
      {"TwiceTheSame",
       universalBytes({{kX86_64, 3, thinHeader(kX86_64, 3)}, {kX86_64, 3, thinHeader(kX86_64, 3)}}),
       {"x86_64", "x86_64"}},
      {"TruncatedThinHeader", Bytes(thin.begin(), thin.begin() + 28), {}},
      {"EntriesPastTheEnd", universalHeaderBytes({}, false, 2), {}},
      {"NoEntries", universalHeaderBytes({}), {}},
      {"LittleEndianUniversalMagic", littleEndianMagic, {}},
      {"NotMachO", {'#', '!', '/', 'b', 'i', 'n'}, {}},
      {"Empty", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(macho::architectureNames(c.bytes), c.names);
  }
}

TEST(UniversalHeaders, EntriesAsTheFileGivesThem) {
  Bytes file =
      universalHeaderBytes({{kX86_64, 0x80000003, 0x4000, 32, 14}, {kArm64, 2, 0x10000000000, 0x20, 12}}, true);
  place(file, 0x4000, thinHeader(kX86_64, 3));
  const auto headers = macho::readUniversalHeaders(file);
  ASSERT_TRUE(headers.has_value());
  EXPECT_TRUE(headers->is64);
  EXPECT_EQ(headers->magic, 0xcafebabfu);
  EXPECT_EQ(headers->nfatArch, 2u);
  ASSERT_EQ(headers->slices.size(), 2u);
  EXPECT_EQ(headers->slices[0].cputype, kX86_64);
  EXPECT_EQ(headers->slices[0].cpusubtype, 0x80000003u);
  EXPECT_EQ(headers->slices[0].offset, 0x4000u);
  EXPECT_EQ(headers->slices[0].size, 32u);
  EXPECT_EQ(headers->slices[0].align, 14u);
  // A 64-bit offset keeps its high word, and lies far past the end of this file.
  EXPECT_EQ(headers->slices[1].offset, 0x10000000000u);
  EXPECT_EQ(headers->problems, std::vector<std::string>{"universal architecture 1 (arm64e): offset 1099511627776 "
                                                        "size 32 runs past the end of the file (16416 bytes)"});
  EXPECT_FALSE(macho::readUniversalHeaders(thinHeader(kX86_64, 3)).has_value());
}

// A header of a hundred thousand entries, all at one place: the checks take n log n, and only
// the first faults are spelt out.
TEST(UniversalHeaders, ManyBadEntriesEndSoonInAShortReport) {
  std::vector<FatEntry> entries(100000, FatEntry{kX86_64, 3, 0x200000, 0, 12});
  Bytes file = universalHeaderBytes(entries);
  file.resize(0x200000, 0);
  const auto headers = macho::readUniversalHeaders(file);
  ASSERT_TRUE(headers.has_value());
  EXPECT_EQ(headers->slices.size(), 100000u);
  ASSERT_EQ(headers->problems.size(), 17u);
  EXPECT_EQ(headers->problems[0],
            "universal architecture 1 (x86_64): the same architecture as universal architecture 0 (x86_64)");
  EXPECT_EQ(headers->problems[1],
            "universal architecture 1 (x86_64): offset 2097152 size 0 overlaps universal architecture 0 (x86_64) "
            "(offset 2097152 size 0)");
  // Every entry but the first repeats the first and overlaps the one before it.
  EXPECT_EQ(headers->problems[16], "universal header: " + std::to_string(2 * 99999 - 16) + " more faults like these");
}

}  // namespace
}  // namespace obrelle::testing
