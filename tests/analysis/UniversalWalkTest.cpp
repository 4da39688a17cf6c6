// Universal applications: every architecture of the main executable walked on its own, and
// the libraries that one of its processes could not load, or only on a newer system.
#include "analysis/EndToEnd.h"
#include "analysis/WalkResultDictionary.h"
#include "inspection/OTool.h"

namespace obrelle::endtoend {
namespace {

using obrelle::testing::buildUniversal;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr const char* kIntelOld = "x86_64-apple-macos10.13";
constexpr const char* kArmOld = "arm64-apple-macos11";
// llvm-otool-14 takes "-arch" but lists the slice of its own choice: the walk can check one
// slice of a universal file with it, and says so for the others.
constexpr const char* kOwnChoice = "the reference tool lists the slice of its own choice, whatever -arch says";

// One thin slice: a library (with an install name) or, without one, a program. An sdk given
// replaces the one the target gives (its minimum system).
fs::path slice(const std::string& fileName, const std::string& target, const std::string& installName = "",
               const std::vector<fs::path>& libraries = {}, const std::string& sdk = "") {
  FixtureRecipe recipe;
  recipe.name = fileName;
  recipe.target = target;
  recipe.libraries = libraries;
  if (!sdk.empty()) {
    // The linker takes the last platform version it is given: the target's comes first.
    const std::string minos = target.substr(target.rfind("macos") + 5);
    recipe.extraArgs = {"-Wl,-platform_version,macos," + minos + "," + sdk};
  }
  if (installName.empty()) {
    recipe.source = "int main(void) { return 0; }\n";
  } else {
    recipe.kind = FixtureKind::Dylib;
    recipe.installName = installName;
    recipe.source = "int library_function(void) { return 0; }\n";
  }
  return buildFixture(recipe);
}

Texts texts(const InfoDictionaryRef& d, const char* key) {
  Texts list;
  const InfoValue* value = d ? d->objectForKey(key) : nullptr;
  if (!value) return list;
  if (const InfoArrayRef array = value->array()) {
    for (const InfoValue& v : *array) list.push_back(v.string() ? *v.string() : v.description());
  } else if (value->string()) {
    list.push_back(*value->string());
  }
  return list;
}

class UniversalWalk : public EndToEnd {
 protected:
  InfoDictionaryRef analyse(const fs::path& path, const std::optional<std::string>& architecture = std::nullopt) {
    WalkSettings settings = withoutSignatures();
    settings.architecture = architecture;
    InfoDictionaryRef result = walkResultDictionary(inspectProgram({path.string()}, settings));
    expectEveryFindingCoded(*result);  // the merge keeps each code with its text
    return result;
  }

  // app: x86_64 for macOS 10.13 and arm64 for macOS 11, listing the libraries.
  fs::path universalApp(const std::vector<fs::path>& intelLibraries, const std::vector<fs::path>& armLibraries) {
    const fs::path app =
        buildUniversal("app-" + std::to_string(intelLibraries.size()) + std::to_string(armLibraries.size()) +
                           (intelLibraries.empty() ? "" : intelLibraries.front().parent_path().filename().string()),
                       {slice("app", kIntelOld, "", intelLibraries), slice("app", kArmOld, "", armLibraries)});
    return place(app, "app");
  }
};

// Both slices find a universal library: no finding at all, and every record names its slices,
// its platform and its minimum system.
TEST_P(UniversalWalk, ACleanUniversalApplicationHasNoFinding) {
  const std::string name = "@loader_path/libclean.dylib";
  const fs::path lib = place(buildUniversal("libclean.dylib", {slice("libclean.dylib", kIntelOld, name),
                                                               slice("libclean.dylib", kArmOld, name)}),
                             "libclean.dylib");
  const fs::path app = universalApp({lib}, {lib});

  const InfoDictionaryRef result = analyse(app);

  EXPECT_THAT(keysOf(result), UnorderedElementsAre(app.string(), lib.string()));
  if (GetParam() == Tool::Reference) {
    // One slice listed for another is no listing of it: said, never taken for it.
    EXPECT_THAT(allFindings(result),
                ElementsAre(::testing::AllOf(::testing::StartsWith(app.string() + ": error: "),
                                             ::testing::HasSubstr(" slice could not be listed: the display tool "
                                                                  "listed its "))));
    return;
  }
  EXPECT_THAT(allFindings(result), IsEmpty());
  EXPECT_THAT(texts(record(result, app), "architectures"), UnorderedElementsAre("x86_64", "arm64"));
  EXPECT_THAT(texts(record(result, lib), "architectures"), UnorderedElementsAre("x86_64", "arm64"));
  EXPECT_THAT(texts(record(result, lib), "platform"), ElementsAre("macos"));
  EXPECT_FALSE(entry(record(result, app), name)->contains("onlyArchitectures"));
}

// A library with the x86_64 slice only: the arm64 process cannot load it. Checking x86_64 alone
// finds nothing.
TEST_P(UniversalWalk, ALibraryWithoutAnArchitectureOfTheApplicationIsAnError) {
  if (GetParam() == Tool::Reference) GTEST_SKIP() << kOwnChoice;
  const std::string name = "@loader_path/libintel.dylib";
  const fs::path lib = place(slice("libintel.dylib", kIntelOld, name), "libintel.dylib");
  const fs::path app = universalApp({lib}, {lib});

  const InfoDictionaryRef result = analyse(app);

  EXPECT_THAT(allFindings(result),
              ElementsAre(lib.string() + ": error: arm64: has no arm64 slice, which " + app.string() + " needs"));
  EXPECT_THAT(texts(record(result, lib), "architectures"), ElementsAre("x86_64"));
  EXPECT_TRUE(record(result, lib)->contains("header")) << "the record is the one of the walk that read it";
  EXPECT_THAT(allFindings(analyse(app, "x86_64")), IsEmpty());
  EXPECT_THAT(allFindings(analyse(app, "arm64")),
              ElementsAre(lib.string() + ": error: has no arm64 slice, which " + app.string() + " needs"));
}

// A library that only one slice lists says which.
TEST_P(UniversalWalk, AnEntryThatOnlySomeSlicesListNamesThem) {
  if (GetParam() == Tool::Reference) GTEST_SKIP() << kOwnChoice;
  const std::string name = "@loader_path/libarmonly.dylib";
  const fs::path lib = place(slice("libarmonly.dylib", kArmOld, name), "libarmonly.dylib");
  const fs::path app = universalApp({}, {lib});

  const InfoDictionaryRef result = analyse(app);

  EXPECT_THAT(allFindings(result), IsEmpty());
  EXPECT_THAT(texts(entry(record(result, app), name), "onlyArchitectures"), ElementsAre("arm64"));
}

// A library that needs macOS 13 in an application for 10.13 and 11: a warning for each slice,
// each with its own versions.
TEST_P(UniversalWalk, ALibraryNeedingANewerSystemIsAWarning) {
  if (GetParam() == Tool::Reference) GTEST_SKIP() << kOwnChoice;
  const std::string name = "@loader_path/libnew.dylib";
  const fs::path lib = place(buildUniversal("libnew.dylib", {slice("libnew.dylib", "x86_64-apple-macos13", name),
                                                             slice("libnew.dylib", "arm64-apple-macos13", name)}),
                             "libnew.dylib");
  const fs::path app = universalApp({lib}, {lib});

  const InfoDictionaryRef result = analyse(app);

  EXPECT_THAT(
      allFindings(result),
      UnorderedElementsAre(
          lib.string() + ": warning: x86_64: needs macos 13.0 or later; " + app.string() + " supports macos 10.13",
          lib.string() + ": warning: arm64: needs macos 13.0 or later; " + app.string() + " supports macos 11.0"));
}

// An iOS library cannot load into a Mac application; a Mac Catalyst one can.
TEST_P(UniversalWalk, ALibraryForAnotherPlatformIsAnError) {
  // The linker takes Mac libraries only: the program links Mac builds of the two, and the
  // files it finds in their place are the iOS and Mac Catalyst builds.
  const std::string iosName = "@loader_path/libios.dylib", catalystName = "@loader_path/libcatalyst.dylib";
  const fs::path app =
      place(slice("app", kArmOld, "",
                  {slice("libios.dylib", kArmOld, iosName), slice("libcatalyst.dylib", kArmOld, catalystName)}),
            "app");
  const fs::path ios = place(slice("libios.dylib", "arm64-apple-ios14", iosName), "libios.dylib");
  const fs::path catalyst =
      place(slice("libcatalyst.dylib", "arm64-apple-ios14-macabi", catalystName), "libcatalyst.dylib");

  const InfoDictionaryRef result = analyse(app);

  EXPECT_THAT(allFindings(result),
              ElementsAre(ios.string() + ": error: built for ios; " + app.string() + " is built for macos"));
  EXPECT_THAT(texts(record(result, catalyst), "platform"), ElementsAre("maccatalyst"));
}

// One slice of a universal file built for macOS: its architecture, minimum system and SDK.
struct MacSlice {
  std::string architecture, minos, sdk;
};

// A universal file of one thin build for each slice; a library when installName is given.
fs::path universalOf(const std::string& fileName, const std::vector<MacSlice>& slices,
                     const std::string& installName = "", const std::vector<fs::path>& libraries = {}) {
  std::vector<fs::path> thin;
  for (const MacSlice& s : slices)
    thin.push_back(slice(fileName, s.architecture + "-apple-macos" + s.minos, installName, libraries, s.sdk));
  return buildUniversal(fileName, thin);
}

// The architectures a record keeps values of under "slices".
Texts sliceNames(const InfoDictionaryRef& r) {
  Texts names;
  if (const InfoDictionaryRef slices = r ? r->dictionaryForKey("slices") : nullptr)
    for (const auto& [architecture, values] : *slices) names.push_back(architecture);
  return names;
}

// A record's platform, minimum system and SDK of one slice, "?" for each that is not one text.
Texts sliceValues(const InfoDictionaryRef& r, const std::string& architecture) {
  const InfoDictionaryRef slices = r ? r->dictionaryForKey("slices") : nullptr;
  const InfoDictionaryRef values = slices ? slices->dictionaryForKey(architecture) : nullptr;
  Texts all;
  for (const char* key : {"platform", "minos", "sdk"}) {
    const Texts one = texts(values, key);
    all.push_back(one.size() == 1 ? one.front() : "?");
  }
  return all;
}

// A universal application loading a universal library whose slices need other systems: each
// slice of the library is judged against the same slice of the application, with --arch or
// without, and the records keep the platform, minimum system and SDK of every slice walked;
// "platform", "minos" and "sdk" stay those of the first architecture walked (x86_64, which
// the universal headers list first).
TEST_P(UniversalWalk, EachSliceOfALibraryIsJudgedAgainstTheSameSliceOfTheApplication) {
  if (GetParam() == Tool::Reference) GTEST_SKIP() << kOwnChoice;
  struct Case {
    std::string label;
    std::vector<MacSlice> app, lib;
    std::string flagged, needs, supports;  // the slice with the warning, and its two versions
  };
  const std::vector<Case> cases = {
      {"intel-newer",
       {{"x86_64", "10.13", "12.0"}, {"arm64", "11.0", "13.0"}},
       {{"x86_64", "10.15", "12.1"}, {"arm64", "11.0", "13.1"}},
       "x86_64",
       "10.15",
       "10.13"},
      // The other way round: the slice walked second needs a newer system, the first an older one.
      {"arm-newer",
       {{"x86_64", "10.15", "12.0"}, {"arm64", "11.0", "13.0"}},
       {{"x86_64", "10.13", "12.1"}, {"arm64", "12.0", "13.1"}},
       "arm64",
       "12.0",
       "11.0"},
  };
  const std::string name = "@loader_path/libslices.dylib";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path libFixture = universalOf("libslices.dylib", c.lib, name);
    const fs::path lib = place(libFixture, fs::path(c.label) / "libslices.dylib");
    const fs::path app = place(universalOf("app", c.app, "", {libFixture}), fs::path(c.label) / "app");
    const std::string needs = "needs macos " + c.needs + " or later; " + app.string() + " supports macos " + c.supports;

    const InfoDictionaryRef merged = analyse(app);
    EXPECT_THAT(allFindings(merged), ElementsAre(lib.string() + ": warning: " + c.flagged + ": " + needs));
    EXPECT_THAT(texts(record(merged, lib), "warningCodes"), ElementsAre("minos-newer"));
    for (const auto& [file, slices] : {std::pair(app, c.app), std::pair(lib, c.lib)}) {
      SCOPED_TRACE(file.filename().string());
      EXPECT_THAT(sliceNames(record(merged, file)), UnorderedElementsAre("x86_64", "arm64"));
      for (const MacSlice& s : slices)
        EXPECT_THAT(sliceValues(record(merged, file), s.architecture), ElementsAre("macos", s.minos, s.sdk))
            << s.architecture;
      EXPECT_THAT(texts(record(merged, file), "minos"), ElementsAre(slices.front().minos));
      EXPECT_THAT(texts(record(merged, file), "sdk"), ElementsAre(slices.front().sdk));
    }

    // One architecture: that slice alone is walked, judged and kept.
    for (const MacSlice& s : c.lib) {
      SCOPED_TRACE("--arch " + s.architecture);
      const InfoDictionaryRef one = analyse(app, s.architecture);
      if (s.architecture == c.flagged)
        EXPECT_THAT(allFindings(one), ElementsAre(lib.string() + ": warning: " + needs));
      else
        EXPECT_THAT(allFindings(one), IsEmpty());
      EXPECT_THAT(sliceNames(record(one, lib)), ElementsAre(s.architecture));
      EXPECT_THAT(sliceValues(record(one, lib), s.architecture), ElementsAre("macos", s.minos, s.sdk));
      EXPECT_THAT(texts(record(one, lib), "minos"), ElementsAre(s.minos));
    }
  }
}

// Thin libraries under a universal application: each is judged by the one process that can
// load it, and keeps its values as a thin file does, with no "slices".
TEST_P(UniversalWalk, AThinLibraryIsJudgedByTheApplicationSliceOfItsArchitecture) {
  if (GetParam() == Tool::Reference) GTEST_SKIP() << kOwnChoice;
  const std::string intelName = "@loader_path/libthinintel.dylib", armName = "@loader_path/libthinarm.dylib";
  const fs::path intelFixture = slice("libthinintel.dylib", "x86_64-apple-macos10.15", intelName);
  const fs::path armFixture = slice("libthinarm.dylib", "arm64-apple-macos12.0", armName);
  const fs::path intel = place(intelFixture, "libthinintel.dylib");
  const fs::path arm = place(armFixture, "libthinarm.dylib");
  const fs::path app = place(
      universalOf("app", {{"x86_64", "10.13", "12.0"}, {"arm64", "11.0", "13.0"}}, "", {intelFixture, armFixture}),
      "app");

  const InfoDictionaryRef result = analyse(app);

  EXPECT_THAT(
      allFindings(result),
      UnorderedElementsAre(
          intel.string() + ": error: arm64: has no arm64 slice, which " + app.string() + " needs",
          intel.string() + ": warning: x86_64: needs macos 10.15 or later; " + app.string() + " supports macos 10.13",
          arm.string() + ": error: x86_64: has no x86_64 slice, which " + app.string() + " needs",
          arm.string() + ": warning: arm64: needs macos 12.0 or later; " + app.string() + " supports macos 11.0"));
  for (const auto& [file, minos] : {std::pair(intel, "10.15"), std::pair(arm, "12.0")}) {
    EXPECT_THAT(texts(record(result, file), "minos"), ElementsAre(minos));
    EXPECT_FALSE(record(result, file)->contains("slices")) << file;
  }
  EXPECT_THAT(sliceValues(record(result, app), "arm64"), ElementsAre("macos", "11.0", "13.0"));
}

// A walk left to the tool's own choice of slice (no architecture, as walkLibraries allows)
// lists the slice of a library that the tool prefers, here perhaps another than the main
// executable's: its values say nothing of what the executable loads and are not judged.
TEST_P(UniversalWalk, AWalkWithoutArchitectureJudgesNoOtherSliceThanTheExecutables) {
  const std::string name = "@loader_path/libchoice.dylib";
  const fs::path libFixture =
      universalOf("libchoice.dylib", {{"x86_64", "12.0", "12.0"}, {"arm64", "11.0", "13.0"}}, name);
  const fs::path lib = place(libFixture, "libchoice.dylib");
  const fs::path app = place(slice("app", "arm64-apple-macos11.0", "", {libFixture}), "app");

  const InfoDictionaryRef result = inspect({app});

  EXPECT_THAT(allFindings(result), IsEmpty());
  // Whichever slice the tool chose, the record says which one its values are.
  const InfoDictionaryRef header = record(result, lib)->dictionaryForKey("header");
  ASSERT_TRUE(header);
  const auto chosen = OTool::architectureOfHeader(
      MachHeader{ListedNumber::fromText(*header->stringForKey("cputype")),
                 ListedNumber::fromText(*header->stringForKey("cpusubtype")), std::nullopt, std::nullopt});
  ASSERT_TRUE(chosen);
  EXPECT_THAT(sliceNames(record(result, lib)), ElementsAre(*chosen));
}

INSTANTIATE_TEST_SUITE_P(Tools, UniversalWalk, ::testing::Values(Tool::InProcess, Tool::Ours, Tool::Reference),
                         toolName);

}  // namespace
}  // namespace obrelle::endtoend
