// The listings that say what a file is built for: the universal headers ("-f") and the build
// and minimum-version commands of the load-command listing.
#include <gtest/gtest.h>

#include "inspection/ListingBytes.h"
#include "inspection/OTool.h"

namespace obrelle {
namespace {

using testing::bytesOf;

TEST(UniversalParsers, ArchitecturesOfTheUniversalHeaders) {
  const std::string twoSlices =
      "Fat headers\nfat_magic 0xcafebabe\nnfat_arch 2\narchitecture 0\n    cputype 16777223\n    cpusubtype 3\n"
      "    capabilities 0x0\n    offset 4096\n    size 8272\n    align 2^12 (4096)\narchitecture 1\n"
      "    cputype 16777228\n    cpusubtype 2\n    capabilities 0x80\n    offset 16384\n    size 16752\n"
      "    align 2^14 (16384)\n";
  const struct {
    const char* name;
    std::string listing;
    std::vector<std::string> expected;
  } cases[] = {
      {"two slices, in the listing's order", twoSlices, {"x86_64", "arm64e"}},
      {"a thin file lists nothing", "", {}},
      {"an error message is no slice", "obrelle-otool: /x: not a Mach-O file (magic 0x00000000)\n", {}},
      {"architecture lines before the headers' heading are not read",
       "architecture 0\n    cputype 7\n    cpusubtype 3\n",
       {}},
      {"an unknown processor is named by its numbers",
       "Fat headers\narchitecture 0\n    cputype 4242\n    cpusubtype 7\n",
       {"cputype 4242 cpusubtype 7"}},
      {"a subtype without its cputype, or numbers that are not numbers, are skipped",
       "Fat headers\narchitecture 0\n    cpusubtype 3\narchitecture 1\n    cputype 0x7\n    cpusubtype 3\n"
       "architecture 2\n    cputype 99999999999\n    cpusubtype 3\narchitecture 3\n    cputype 12\n    cpusubtype 9\n",
       {"armv7"}},
      {"the same architecture twice is listed twice",
       "Fat headers\narchitecture 0\n cputype 7\n cpusubtype 3\narchitecture 1\n cputype 7\n cpusubtype 3\n",
       {"i386", "i386"}},
  };
  for (const auto& c : cases) EXPECT_EQ(OTool::architecturesFromFatListing(bytesOf(c.listing)), c.expected) << c.name;
}

TEST(UniversalParsers, ArchitectureOfAHeader) {
  MachHeader header;
  EXPECT_FALSE(OTool::architectureOfHeader(header));
  header.cputype = ListedNumber::fromText("16777228");
  header.cpusubtype = ListedNumber::fromText("0");
  EXPECT_EQ(OTool::architectureOfHeader(header), "arm64");
  header.cputype = ListedNumber::fromText("x86");
  EXPECT_FALSE(OTool::architectureOfHeader(header));
}

TEST(UniversalParsers, KnownArchitectureNames) {
  const struct {
    std::uint32_t cputype;
    std::uint32_t cpusubtype;
    std::optional<std::string> expected;
  } cases[] = {
      {16777223, 3, "x86_64"}, {16777228, 0, "arm64"},
      {16777228, 2, "arm64e"}, {16777228, 0x80000002u, "arm64e"},  // the capability bits are no part of the subtype
      {7, 3, "i386"},          {4242, 7, std::nullopt},  // the header's reader names it "cputype 4242 cpusubtype 7"
  };
  for (const auto& c : cases)
    EXPECT_EQ(OTool::knownArchitectureName(c.cputype, c.cpusubtype), c.expected) << c.cputype << " " << c.cpusubtype;
}

TEST(UniversalParsers, PlatformsAndMinimumSystems) {
  using V = BuildVersion;
  const std::string buildVersion =
      "Load command 8\n       cmd LC_BUILD_VERSION\n   cmdsize 32\n  platform macos\n       sdk 11.0\n"
      "     minos 11.0\n    ntools 1\n      tool ld\n   version 14.0.6\n";
  const struct {
    const char* name;
    std::string listing;
    std::vector<V> expected;
  } cases[] = {
      {"a build version; the tool's version is not the system's", buildVersion, {{"macos", "11.0", "11.0"}}},
      {"an older minimum-version command",
       "Load command 8\n      cmd LC_VERSION_MIN_MACOSX\n  cmdsize 16\n  version 10.13\n      sdk n/a\n",
       {{"macos", "10.13", "n/a"}}},
      {"the iPhone, TV and watch kinds",
       "Load command 1\n cmd LC_VERSION_MIN_IPHONEOS\n version 9.0\n sdk 9.1\nLoad command 2\n cmd "
       "LC_VERSION_MIN_TVOS\n"
       " version 10.0\n sdk 10.0\nLoad command 3\n cmd LC_VERSION_MIN_WATCHOS\n version 2.0\n sdk 2.0\n",
       {{"ios", "9.0", "9.1"}, {"tvos", "10.0", "10.0"}, {"watchos", "2.0", "2.0"}}},
      {"a zippered file names two platforms, in order",
       buildVersion + "Load command 9\n cmd LC_BUILD_VERSION\n platform macCatalyst\n sdk 13.1\n minos 14.0\n",
       {{"macos", "11.0", "11.0"}, {"maccatalyst", "14.0", "13.1"}}},
      {"upper-case and numbered platforms read the same",
       "Load command 0\n cmd LC_BUILD_VERSION\n platform MACOS\n minos 12.0\nLoad command 1\n cmd LC_BUILD_VERSION\n"
       " platform 7\n minos 15.0\nLoad command 2\n cmd LC_BUILD_VERSION\n platform 99\n minos 1.0\n",
       {{"macos", "12.0", ""}, {"iossimulator", "15.0", ""}, {"99", "1.0", ""}}},
      {"a build version without a platform line is left out",
       "Load command 0\n cmd LC_BUILD_VERSION\n minos 12.0\nLoad command 1\n cmd LC_UUID\n platform macos\n",
       {}},
      {"other commands and sections are not read",
       "Load command 0\n cmd LC_SEGMENT_64\nSection\n platform macos\n minos 1.0\n",
       {}},
  };
  for (const auto& c : cases) {
    const auto versions = OTool::buildVersionsFromData(bytesOf(c.listing));
    ASSERT_EQ(versions.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < versions.size(); ++i) {
      EXPECT_EQ(versions[i].platform, c.expected[i].platform) << c.name;
      EXPECT_EQ(versions[i].minos, c.expected[i].minos) << c.name;
      EXPECT_EQ(versions[i].sdk, c.expected[i].sdk) << c.name;
    }
  }
}

}  // namespace
}  // namespace obrelle
