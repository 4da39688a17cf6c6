// obrelle-otool and the reference tool, run on the same fixtures, print the same bytes for
// every listing both print the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ListingFixtures.h"
#include "support/MachOFixtures.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;

CommandResult run(const char* tool, const std::string& option, const fs::path& file) {
  // ctime() in the dylib blocks follows TZ; both tools see the same one.
  return runCommand({tool, option, file.string()}, {"TZ=UTC"});
}

// What the reference prints, in the shape ours takes where it deliberately differs.
std::string expectedFromReference(const std::string& option, const std::string& reference) {
  if (option == "-o") {
    // The path line, then only the image-info section, its flags line ending at the number.
    std::string out = reference.substr(0, reference.find('\n') + 1);
    const std::size_t contents = reference.find("Contents of (", 0);
    std::size_t at = reference.find("_imageinfo) section\n");
    if (at == std::string::npos) at = reference.find("__image_info) section\n");
    if (at == std::string::npos) return out;
    const std::size_t lineStart = reference.rfind('\n', at) + 1;
    (void)contents;
    std::string section = reference.substr(lineStart);
    const std::size_t flags = section.find("    flags 0x");
    const std::size_t numberEnd = section.find_first_of(" \n", flags + 12);
    return out + section.substr(0, numberEnd) + "\n";
  }
  return reference;
}

using Case = std::tuple<std::size_t, std::string>;

class SameAsReference : public ::testing::TestWithParam<Case> {};

TEST_P(SameAsReference, PrintsTheSameBytes) {
  const auto& [index, option] = GetParam();
  const fs::path file = listingFixtures()[index].build();
  const CommandResult reference = run(llvmOtoolPath(), option, file);
  ASSERT_EQ(reference.status, 0) << reference.output;
  const CommandResult ours = run(OBRELLE_OTOOL_PATH, option, file);
  EXPECT_EQ(ours.status, 0);
  EXPECT_EQ(ours.output, expectedFromReference(option, reference.output));
}

std::string caseName(const ::testing::TestParamInfo<Case>& param) {
  const std::size_t index = std::get<0>(param.param);
  const std::string& option = std::get<1>(param.param);
  return listingFixtures()[index].name + "_" + option.substr(1) +
         (option == "-L"   ? "Libraries"
          : option == "-l" ? "LoadCommands"
                           : "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SameAsReference,
                         ::testing::Combine(::testing::Range<std::size_t>(0, listingFixtures().size()),
                                            ::testing::Values("-h", "-L", "-l", "-D", "-o", "-f")),
                         caseName);

// Universal files as lipo makes them, for -f alone: the other listings of ours take one
// slice where the reference lists every one.
TEST(UniversalHeadersAsTheReference, LipoFixtures) {
  for (const auto& file : {universalObjects(), universalExecutable(), universalDylib()}) {
    SCOPED_TRACE(file.string());
    const CommandResult reference = run(llvmOtoolPath(), "-f", file);
    ASSERT_EQ(reference.status, 0) << reference.output;
    EXPECT_EQ(reference.output.rfind("Fat headers\nfat_magic 0xcafebabe\n", 0), 0u) << reference.output;
    const CommandResult ours = run(OBRELLE_OTOOL_PATH, "-f", file);
    EXPECT_EQ(ours.status, 0);
    EXPECT_EQ(ours.output, reference.output);
  }
  // What the objects were made to show: a subtype of its own, the 2^15 alignment and arm64e.
  const CommandResult objects = run(OBRELLE_OTOOL_PATH, "-f", universalObjects());
  for (const char* block : {"architecture 0\n    cputype 16777223\n    cpusubtype 8\n    capabilities 0x0\n",
                            "    cputype 7\n    cpusubtype 3\n    capabilities 0x0\n    offset 32768\n",
                            "    align 2^15 (32768)\n", "    cputype 16777228\n    cpusubtype 2\n"})
    EXPECT_NE(objects.output.find(block), std::string::npos) << block << objects.output;
}

// The listings that the comparison reaches through the executable: its rpath, dylinker and
// the weak library, so that a regression shows which block went wrong.
TEST(ReferenceBlocks, ExecutableNamesItsRpathDylinkerAndLibraries) {
  const CommandResult ours = run(OBRELLE_OTOOL_PATH, "-l", executableWithRpath());
  EXPECT_NE(
      ours.output.find("          cmd LC_RPATH\n      cmdsize 32\n         path @loader_path/../lib (offset 12)\n"),
      std::string::npos)
      << ours.output;
  EXPECT_NE(
      ours.output.find("          cmd LC_LOAD_DYLINKER\n      cmdsize 32\n         name /usr/lib/dyld (offset 12)\n"),
      std::string::npos);
  EXPECT_NE(ours.output.find("          cmd LC_LOAD_WEAK_DYLIB\n      cmdsize 56\n"
                             "         name /opt/obrelle/lib/libweak.dylib (offset 24)\n"
                             "   time stamp 0 Thu Jan  1 00:00:00 1970\n"
                             "      current version 7.0.1\ncompatibility version 7.0.0\n"),
            std::string::npos);
}

}  // namespace
}  // namespace obrelle::testing
