// What wheels and npm packages promise of their files: tags and package.json read, and which
// package governs which file of a folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "analysis/NpmManifest.h"
#include "analysis/PackageRequirements.h"
#include "analysis/WheelTags.h"
#include "support/MachOFixtures.h"

namespace obrelle {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Joins with single spaces, so two lists compare as one readable text. {"i386", "x86_64"} becomes
// "i386 x86_64" and an empty list becomes "", which is why an empty column in the tables below
// means that nothing is expected.
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// A tag must read macosx, two whole numbers, then a known architecture or set. The architecture is
// all that follows the second number, since x86_64 has an underscore of its own. The refused rows
// cover a missing or empty minor, a sign, letters, and a number too large for 32 bits, which must
// not wrap into a plausible version. PowerPC is left out of the sets but kept when a tag names it
// alone.
TEST(WheelTags, PlatformTagsNameArchitecturesAndASystem) {
  const struct {
    const char* tag;
    const char* architectures;  // empty: no macOS tag of a known architecture
    MacosVersion version;
  } cases[] = {
      {"macosx_11_0_arm64", "arm64", {11, 0}},
      {"macosx_10_9_x86_64", "x86_64", {10, 9}},
      {"macosx_10_9_universal2", "x86_64 arm64", {10, 9}},
      {"macosx_10_6_intel", "i386 x86_64", {10, 6}},
      {"macosx_10_6_i386", "i386", {10, 6}},
      // The old sets, less PowerPC.
      {"macosx_10_4_universal", "i386 x86_64", {10, 4}},
      {"macosx_10_4_fat", "i386", {10, 4}},
      {"macosx_10_5_fat3", "i386 x86_64", {10, 5}},
      {"macosx_10_5_fat32", "i386 x86_64", {10, 5}},
      {"macosx_10_5_fat64", "x86_64", {10, 5}},
      {"macosx_10_5_ppc", "ppc", {10, 5}},
      {"macosx_14_2_arm64", "arm64", {14, 2}},
      {"macosx_11_0_sparc", "", {}},
      {"macosx_11_arm64", "", {}},
      {"macosx_11__arm64", "", {}},
      {"macosx_x_0_arm64", "", {}},
      {"macosx_11_0_", "", {}},
      {"macosx_99999999999_0_arm64", "", {}},
      {"macosx_-1_0_arm64", "", {}},
      {"linux_x86_64", "", {}},
      {"manylinux_2_17_aarch64", "", {}},
      {"win_amd64", "", {}},
      {"any", "", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::optional<MacosPlatformTag> tag = macosPlatformTag(c.tag);
    // An empty architectures column means the tag must be refused. This is an ASSERT because the
    // lines below dereference the optional.
    ASSERT_EQ(tag.has_value(), *c.architectures != '\0');
    if (!tag) continue;
    EXPECT_EQ(joined(tag->architectures), c.architectures);
    EXPECT_EQ(tag->version, c.version);
    // The tag is kept as it was written, so that a requirement can later name the tag it came
    // from.
    EXPECT_EQ(tag->tag, c.tag);
  }
}

// A platform is the last dash-separated part of a tag, split at its dots, so one tag can give
// several. In a WHEEL file the key is matched whatever its case, and carriage returns and spaces
// around the value are dropped. "any" comes through here as well: these functions only extract,
// and macosPlatformTag is what refuses it.
TEST(WheelTags, TheWheelFileAndTheNameGiveThePlatformTags) {
  const struct {
    const char* wheelFile;
    const char* platforms;
  } files[] = {
      {"Wheel-Version: 1.0\nGenerator: bdist_wheel\nRoot-Is-Purelib: false\nTag: cp312-cp312-macosx_11_0_arm64\n",
       "macosx_11_0_arm64"},
      {"Tag: cp312-cp312-macosx_10_9_x86_64\r\nTag: cp312-cp312-macosx_11_0_arm64\r\n",
       "macosx_10_9_x86_64 macosx_11_0_arm64"},
      {"tag:   py3-none-macosx_10_9_x86_64.macosx_11_0_arm64  \n", "macosx_10_9_x86_64 macosx_11_0_arm64"},
      {"Tag: py2.py3-none-any\n", "any"},
      {"Tag: not-a-tag-at-all\nTag: cp312\nX-Tag: py3-none-macosx_11_0_arm64\n", ""},
      {"", ""},
  };
  // A tag has exactly three dash-separated parts. not-a-tag-at-all has five and cp312 has one, so
  // neither gives a platform, and X-Tag is a different key even though it ends in Tag.
  for (const auto& c : files) {
    SCOPED_TRACE(c.wheelFile);
    EXPECT_EQ(joined(platformTagsOfWheelFile(c.wheelFile)), c.platforms);
  }
  // A wheel's name has five dash-separated parts, or six with a build tag such as 1build. The rows
  // with three and with seven parts are refused, and so is a good name that ends in .zip.
  const struct {
    const char* name;
    const char* platforms;
  } names[] = {
      {"numpy-2.0.0-cp312-cp312-macosx_14_0_arm64.whl", "macosx_14_0_arm64"},
      {"pkg-1.0-1build-py3-none-macosx_10_9_x86_64.macosx_11_0_arm64.whl", "macosx_10_9_x86_64 macosx_11_0_arm64"},
      {"pkg-1.0-py3-none-any.whl", "any"},
      {"pkg-1.0-cp312-cp312-macosx_11_0_arm64.zip", ""},
      {"pkg-cp312-macosx_11_0_arm64.whl", ""},
      {"a-b-c-d-e-f-g.whl", ""},
      {".whl", ""},
  };
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(joined(platformTagsOfWheelName(c.name)), c.platforms);
  }
}

// The union of the tags: each architecture once, allowed the highest version of the tags that
// name it, and arm64 never less than 11.0, the first system an arm64 Mac runs.
TEST(WheelTags, EachArchitectureTakesTheHighestSystemOfItsTags) {
  const struct {
    std::vector<std::string> tags;
    const char* required;  // architecture@version(tag), ...
  } cases[] = {
      {{"macosx_11_0_arm64"}, "arm64@11.0(macosx_11_0_arm64)"},
      {{"macosx_10_9_universal2"}, "x86_64@10.9(macosx_10_9_universal2) arm64@11.0(macosx_10_9_universal2)"},
      {{"macosx_10_9_x86_64", "macosx_11_0_arm64"}, "x86_64@10.9(macosx_10_9_x86_64) arm64@11.0(macosx_11_0_arm64)"},
      {{"macosx_10_9_x86_64", "macosx_10_12_x86_64", "macosx_10_10_x86_64"}, "x86_64@10.12(macosx_10_12_x86_64)"},
      {{"macosx_12_0_arm64", "macosx_10_9_universal2"},
       "arm64@12.0(macosx_12_0_arm64) x86_64@10.9(macosx_10_9_universal2)"},
      {{"macosx_10_6_intel", "linux_x86_64", "any"}, "i386@10.6(macosx_10_6_intel) x86_64@10.6(macosx_10_6_intel)"},
      {{"linux_x86_64", "win_amd64"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tags));
    std::vector<std::string> required;
    for (const WheelArchitecture& a : wheelArchitectures(c.tags))
      required.push_back(a.architecture + "@" + a.highestMinimum.text() + "(" + a.tag + ")");
    EXPECT_EQ(joined(required), c.required);
  }
}

// A requirement needs an os array that lists darwin and does not also hold !darwin; !win32 alone
// is not enough. In cpu, x64 becomes x86_64 and ia32 becomes i386, repeats count once, and unknown
// names and values that are not strings are skipped. A negation removes its name wherever it
// stands: arm64, x64, !x64 leaves arm64. A list of negations alone requires nothing, and a plain
// string in place of an array is not read as a list.
TEST(NpmManifest, TheCpuListOfAPackageForMacOS) {
  const struct {
    const char* json;
    const char* required;  // architecture/cpu, ...
    const char* problem;   // empty: none
  } cases[] = {
      {R"({"name":"a","os":["darwin"],"cpu":["arm64","x64"]})", "arm64/arm64 x86_64/x64", ""},
      {R"({"os":["darwin","linux"],"cpu":["x64","ia32","arm64","x64"]})", "x86_64/x64 i386/ia32 arm64/arm64", ""},
      {R"({"os":["darwin"],"cpu":["arm64","x64","!x64"]})", "arm64/arm64", ""},
      {R"({"os":["darwin"],"cpu":["!ia32"]})", "", ""},
      {R"({"os":["darwin"],"cpu":["arm","s390x","ppc64",7,null,"arm64"]})", "arm64/arm64", ""},
      {R"({"os":["darwin","!darwin"],"cpu":["arm64"]})", "", ""},
      {R"({"os":["!win32"],"cpu":["arm64"]})", "", ""},
      {R"({"os":["linux"],"cpu":["arm64"]})", "", ""},
      {R"({"cpu":["arm64"]})", "", ""},
      {R"({"os":["darwin"]})", "", ""},
      {R"({"os":"darwin","cpu":"arm64"})", "", ""},
      {R"({"os":["darwin"],"cpu":{"arm64":true}})", "", ""},
      {R"(["os","cpu"])", "", "not a JSON object"},
      {R"({"name":)", "", "not JSON: parse error at line 1, column 9"},
      {"", "", "not JSON: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const NpmManifest manifest = npmManifestFromText(c.json);
    std::vector<std::string> required;
    for (const NpmArchitecture& a : manifest.architectures) required.push_back(a.architecture + "/" + a.cpu);
    EXPECT_EQ(joined(required), c.required);
    if (*c.problem == '\0') {
      // The message is evaluated only when the expectation fails, which is when there is a problem
      // to dereference.
      EXPECT_FALSE(manifest.problem) << *manifest.problem;
    } else {
      ASSERT_TRUE(manifest.problem);
      // Only a part of the text is compared, so the row for empty input can give the prefix alone
      // and leave the parser's own wording open.
      EXPECT_THAT(*manifest.problem, HasSubstr(c.problem));
    }
  }
  // The name the findings give the package: a string npm would take.
  EXPECT_EQ(npmManifestFromText(R"({"name":"@scope/addon"})").name, "@scope/addon");
  EXPECT_EQ(npmManifestFromText(R"({"name":7})").name, std::nullopt);
  // npm allows names of at most 214 characters, so this one is too long by a single character.
  EXPECT_EQ(npmManifestFromText("{\"name\":\"" + std::string(215, 'a') + "\"}").name, std::nullopt);
  // Nesting far deeper than any manifest's is refused, not followed.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The os and cpu before the nested value are well formed, so the depth is the only thing that
  // can be refused. A parser that recursed once for each of the 100000 brackets could run out of
  // stack.
  EXPECT_EQ(npmManifestFromText(R"({"os":["darwin"],"cpu":["x64"],"deep":)" + deep + "}").problem,
            "nests deeper than 64 levels");
}

// Each test lays out a small tree under root_ and asks which package or wheel governs a file in
// it. The helpers take paths relative to root_ and give short texts, so the expectations don't
// depend on where the scratch folder is.
class PackageRequirementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder carries the test's name, which keeps the trees of different tests apart.
    // canonical resolves links, so that paths can be compared as text, and it throws unless the
    // folder already exists.
    root_ = fs::canonical(testing::scratchDirectory(std::string("PackageRequirements.") + info->name()));
  }
  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the next call looks for it.
    std::ofstream(root_ / relative) << text;
  }
  std::string path(const fs::path& relative) const { return (root_ / relative).string(); }
  // lexically_relative works on the text of the paths alone. A package whose root is root_ itself
  // would come back as ".", not as "none".
  std::string npmRootOf(const PackageRequirements& r, const fs::path& file) const {
    const NpmPackage* package = npmPackageOfFile(r, path(file));
    return package ? fs::path(package->root).lexically_relative(root_).string() : "none";
  }
  // "none" stands both for a file of no wheel and for a wheel without macOS tags. The first
  // architecture's tag is enough to tell the wheels of these tests apart.
  std::string wheelOf(const PackageRequirements& r, const fs::path& file) const {
    const WheelRequirement* wheel = wheelOfFile(r, path(file));
    return wheel && !wheel->architectures.empty() ? wheel->architectures.front().tag : "none";
  }
  fs::path root_;
};

// Each npm file goes by the package.json nearest above it, even one that cannot be read,
// which is said; a FIFO in place of one is no package.json, and never waited on.
TEST_F(PackageRequirementsTest, TheNearestPackageJsonGovernsItsFiles) {
  write("package/package.json", R"({"os":["darwin"],"cpu":["arm64","x64"]})");
  // This manifest has neither os nor cpu, yet it governs its own folder: the limits of the outer
  // package do not reach into it.
  write("package/node_modules/dep/package.json", R"({"name":"dep"})");
  write("package/node_modules/@scope/broken/package.json", "{");
  fs::create_directories(root_ / "package/node_modules/fifo");
  // Opening a FIFO to read blocks until a writer comes, and none does here, so code that simply
  // opened each package.json would hang.
  ASSERT_EQ(mkfifo(path("package/node_modules/fifo/package.json").c_str(), 0644), 0);

  const PackageRequirements r = packageRequirementsUnder(root_.string());
  EXPECT_THAT(r.wheels, IsEmpty());
  // These are package, dep and @scope/broken. The broken manifest still counts as a package; the
  // FIFO does not.
  ASSERT_EQ(r.packages.size(), 3u);
  EXPECT_EQ(npmRootOf(r, "package/build/Release/addon.node"), "package");
  EXPECT_EQ(npmRootOf(r, "package/node_modules/dep/lib/dep.node"), "package/node_modules/dep");
  EXPECT_EQ(npmRootOf(r, "package/node_modules/@scope/broken/x.node"), "package/node_modules/@scope/broken");
  // depot begins with the letters of dep but is another folder, so a root must match whole path
  // components and not just a prefix of the text.
  EXPECT_EQ(npmRootOf(r, "package/node_modules/depot/x.node"), "package");
  EXPECT_EQ(npmRootOf(r, "package/node_modules/fifo/x.node"), "package");
  EXPECT_EQ(npmRootOf(r, "elsewhere/x.node"), "none");
  EXPECT_EQ(npmPackageOfFile(r, path("package/x.node"))->manifest, path("package/package.json"));
  EXPECT_THAT(npmPackageOfFile(r, path("package/node_modules/dep/x.node"))->architectures, IsEmpty());
  // The broken manifest is one "{", so the parser reaches the end of input at column 2. The whole
  // message is compared, and a change in the parser's wording shows up here.
  EXPECT_THAT(r.unreadable, ElementsAre(path("package/node_modules/@scope/broken/package.json") +
                                        " is no package.json (not JSON: parse error at line 1, column 2: syntax "
                                        "error while parsing object key - unexpected end of input; expected string "
                                        "literal): the architectures of its package are not checked"));
}

// A wheel's root is the folder of its .dist-info. When several share it, as installed in
// site-packages, each has the files its RECORD names; the name of an archive stands in for a
// missing WHEEL file at its top.
TEST_F(PackageRequirementsTest, WheelRootsAndTheFilesOfEach) {
  write("one/pkg-1.0.dist-info/WHEEL", "Tag: cp312-cp312-macosx_11_0_arm64\n");
  write("site/a-1.0.dist-info/WHEEL", "Tag: cp312-cp312-macosx_10_9_universal2\n");
  // RECORD is CSV: a path, a hash and a size. The quoted path has a comma of its own, and the last
  // row climbs out of site, so it must not appear among the wheel's files.
  write("site/a-1.0.dist-info/RECORD", "a/_a.so,sha256=x,10\n\"a/with, comma.so\",,\n../../../bin/tool,,\n");
  write("site/b-2.0.dist-info/WHEEL", "Tag: cp312-cp312-macosx_12_0_arm64\n");
  // The second path holds a detour and must be normalized to b/x/_c.so before it can match the
  // file asked about below.
  write("site/b-2.0.dist-info/RECORD", "b/_b.so,,\nb/../b/x/_c.so,,\n");
  write("site/c-1.0.dist-info/METADATA", "no WHEEL here\n");

  const PackageRequirements r = packageRequirementsUnder(root_.string());
  EXPECT_THAT(r.unreadable, IsEmpty());
  // This wheel is alone in its folder and has no RECORD, so it governs everything beneath, however
  // deep.
  EXPECT_EQ(wheelOf(r, "one/pkg/deep/ext.so"), "macosx_11_0_arm64");
  EXPECT_EQ(wheelOf(r, "site/a/_a.so"), "macosx_10_9_universal2");
  EXPECT_EQ(wheelOf(r, "site/a/with, comma.so"), "macosx_10_9_universal2");
  EXPECT_EQ(wheelOf(r, "site/b/_b.so"), "macosx_12_0_arm64");
  EXPECT_EQ(wheelOf(r, "site/b/x/_c.so"), "macosx_12_0_arm64");
  // The folder is shared and neither RECORD names this file. The c package has no WHEEL file
  // either, so no wheel claims it.
  EXPECT_EQ(wheelOf(r, "site/c/_c.so"), "none");
  EXPECT_EQ(wheelOf(r, "elsewhere.so"), "none");
  const WheelRequirement* a = wheelOfFile(r, path("site/a/_a.so"));
  ASSERT_TRUE(a && a->files);
  EXPECT_THAT(*a->files, ElementsAre(path("site/a/_a.so"), path("site/a/with, comma.so")));

  // Unpacked from an archive: its name's tags stand for the WHEEL file its top lacks only.
  EXPECT_EQ(wheelOf(packageRequirementsUnder(path("site/c-1.0.dist-info"), "c-1.0-cp312-cp312-macosx_10_13_x86_64.whl"),
                    "site/c-1.0.dist-info/x.so"),
            "macosx_10_13_x86_64");
  // Here the folder has a WHEEL file in its .dist-info, and its arm64 tag wins over the x86_64 tag
  // in the archive's name.
  EXPECT_EQ(wheelOf(packageRequirementsUnder(path("one"), "one-1.0-cp312-cp312-macosx_10_13_x86_64.whl"), "one/x.so"),
            "macosx_11_0_arm64");
  // A folder that does not exist gives empty requirements, not an exception.
  EXPECT_TRUE(packageRequirementsUnder(path("no-such-folder")).empty());
}

}  // namespace
}  // namespace obrelle
