// Universal applications: every architecture of the main executable walked on its own, and
// the libraries that one of its processes could not load, or only on a newer system.
#include "analysis/EndToEnd.h"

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

// One thin slice: a library (with an install name) or, without one, a program.
fs::path slice(const std::string& fileName, const std::string& target, const std::string& installName = "",
               const std::vector<fs::path>& libraries = {}) {
  FixtureRecipe recipe;
  recipe.name = fileName;
  recipe.target = target;
  recipe.libraries = libraries;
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
    WalkSettings settings;
    settings.architecture = architecture;
    InfoDictionaryRef result = inspectProgram({path.string()}, settings);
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

INSTANTIATE_TEST_SUITE_P(Tools, UniversalWalk, ::testing::Values(Tool::InProcess, Tool::Ours, Tool::Reference),
                         toolName);

}  // namespace
}  // namespace obrelle::endtoend
