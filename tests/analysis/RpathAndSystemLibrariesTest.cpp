// Applications as they ship today: libraries found through rpaths, weakly linked libraries,
// and system libraries that live only in the system's shared cache or in an SDK's stubs.
#include <fstream>

#include "analysis/EndToEnd.h"
#include "analysis/WalkResultDictionary.h"

namespace obrelle::endtoend {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A program that lists libraries and carries rpaths; weak libraries are linked weakly.
fs::path rpathExecutable(const std::string& fileName, const std::vector<fs::path>& libraries,
                         const std::vector<std::string>& rpaths, const std::vector<fs::path>& weakLibraries = {}) {
  FixtureRecipe recipe;
  recipe.name = fileName;
  recipe.source = "int main(void) { return 0; }\n";
  recipe.libraries = libraries;
  for (const std::string& rpath : rpaths) recipe.extraArgs.push_back("-Wl,-rpath," + rpath);
  for (const fs::path& weak : weakLibraries) recipe.extraArgs.push_back("-Wl,-weak_library," + weak.string());
  return buildFixture(recipe);
}

fs::path rpathDylib(const std::string& fileName, const std::string& installName, const std::vector<fs::path>& libraries,
                    const std::vector<std::string>& rpaths, const std::string& version = "1.0.0") {
  FixtureRecipe recipe;
  recipe.name = fileName;
  recipe.kind = FixtureKind::Dylib;
  recipe.source = "int library_function(void) { return 0; }\n";
  recipe.installName = installName;
  recipe.currentVersion = version;
  recipe.compatibilityVersion = "1.0.0";
  recipe.libraries = libraries;
  for (const std::string& rpath : rpaths) recipe.extraArgs.push_back("-Wl,-rpath," + rpath);
  return buildFixture(recipe);
}

std::string text(const InfoDictionaryRef& d, const char* key) {
  const std::string* value = d ? d->stringForKey(key) : nullptr;
  return value ? *value : "(none)";
}

Texts texts(const InfoDictionaryRef& d, const char* key) {
  Texts list;
  if (const InfoArrayRef array = d ? d->arrayForKey(key) : nullptr)
    for (const InfoValue& v : *array) list.push_back(v.string() ? *v.string() : v.description());
  return list;
}

WalkSettings rootedAt(const fs::path& root) {
  WalkSettings settings = withoutSignatures();
  settings.systemRoot = root.string();
  return settings;
}

class RpathWalk : public EndToEnd {
 protected:
  InfoDictionaryRef inspectWith(const std::vector<fs::path>& paths, const WalkSettings& settings) {
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(p.string());
    WalkResult walk = walkLibraries(names, settings);
    analyseWalk(walk, names.front(), settings);
    return walkResultDictionary(walk);
  }

  fs::path writeFile(const fs::path& relative, const std::string& content) {
    const fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
    return path;
  }
};

// The executable's rpath finds its library; that library's own "@loader_path" rpath finds
// the next; and a name that the library's rpaths miss is found through the executable's,
// further up the chain.
TEST_P(RpathWalk, NamesAreLookedForInTheRpathsOfTheLoadChain) {
  const fs::path libc = rpathDylib("libc.dylib", "@rpath/libc.dylib", {}, {});
  const fs::path libb = rpathDylib("libb.dylib", "@rpath/libb.dylib", {}, {});
  const fs::path liba = rpathDylib("liba.dylib", "@rpath/liba.dylib", {libb, libc}, {"@loader_path/../deps"});
  const fs::path app = place(rpathExecutable("app", {liba}, {"@executable_path/lib"}), "bin/app");
  const fs::path a = place(liba, "bin/lib/liba.dylib");
  const fs::path b = place(libb, "bin/deps/libb.dylib");
  const fs::path c = place(libc, "bin/lib/libc.dylib");

  const InfoDictionaryRef result = inspect({app});

  EXPECT_THAT(keysOf(result), UnorderedElementsAre(app.string(), a.string(), b.string(), c.string()));
  EXPECT_THAT(allFindings(result), IsEmpty());
  EXPECT_THAT(texts(record(result, app), "rpaths"), ElementsAre("@executable_path/lib"));
  EXPECT_THAT(texts(record(result, a), "rpaths"), ElementsAre("@loader_path/../deps"));
  EXPECT_THAT(texts(record(result, b), "rpaths"), IsEmpty());

  const struct {
    fs::path loader;
    const char* name;
    fs::path resolved;
    const char* foundBy;
  } cases[] = {
      {app, "@rpath/liba.dylib", a, "@rpath @executable_path/lib"},
      {a, "@rpath/libb.dylib", b, "@rpath @loader_path/../deps"},
      {a, "@rpath/libc.dylib", c, "@rpath @executable_path/lib"},
  };
  for (const auto& row : cases) {
    const InfoDictionaryRef e = entry(record(result, row.loader), row.name);
    ASSERT_TRUE(e) << row.name;
    EXPECT_EQ(text(e, "resolvedPath"), row.resolved.string()) << row.name;
    EXPECT_EQ(text(e, "foundBy"), row.foundBy) << row.name;
    EXPECT_FALSE(e->contains("triedPaths")) << row.name;
  }
}

// The first rpath leads nowhere (a folder of the build machine), the second finds the
// library; a name that no rpath finds lists every candidate tried, in order.
TEST_P(RpathWalk, RpathsAreTriedInOrderAndAMissOnesWhatWasTried) {
  const std::string buildMachine = "/Users/runner/work/obrelle-nowhere/lib";
  ASSERT_FALSE(fs::exists(buildMachine));
  const fs::path libx = rpathDylib("libx.dylib", "@rpath/libx.dylib", {}, {});
  const fs::path liby = rpathDylib("liby.dylib", "@rpath/liby.dylib", {}, {});
  const fs::path app =
      place(rpathExecutable("app", {libx, liby}, {buildMachine, "@loader_path/second", "@loader_path/third"}), "app");
  const fs::path x = place(libx, "second/libx.dylib");

  const InfoDictionaryRef result = inspect({app});

  const InfoDictionaryRef found = entry(record(result, app), "@rpath/libx.dylib");
  EXPECT_EQ(text(found, "foundBy"), "@rpath @loader_path/second");
  EXPECT_EQ(text(found, "resolvedPath"), x.string());

  const InfoDictionaryRef missing = entry(record(result, app), "@rpath/liby.dylib");
  EXPECT_FALSE(missing->contains("foundBy"));
  EXPECT_THAT(texts(missing, "triedPaths"),
              ElementsAre(buildMachine + "/liby.dylib", (dir_ / "second/liby.dylib").string(),
                          (dir_ / "third/liby.dylib").string()));
  EXPECT_THAT(
      allFindings(result),
      UnorderedElementsAre(app.string() + ": error: @rpath/liby.dylib is not at its intended place",
                           app.string() + " > @rpath/liby.dylib: error: Is not at its intended place @rpath/liby.dylib",
                           "@rpath/liby.dylib: error: file not at it's intended place @rpath/liby.dylib",
                           app.string() + ": warning: rpath " + buildMachine + " does not exist on this machine"));
}

// Two libraries in different folders list the same "@rpath" name; each loader's own rpath
// decides which file it gets, so both files are walked.
TEST_P(RpathWalk, TheSameNameResolvesForEachLoaderOnItsOwn) {
  const fs::path shared1 = rpathDylib("libshared.dylib", "@rpath/libshared.dylib", {}, {}, "1.0.0");
  const fs::path shared2 = rpathDylib("libshared.dylib", "@rpath/libshared.dylib", {}, {}, "2.0.0");
  const fs::path one = rpathDylib("libone.dylib", "@loader_path/one/libone.dylib", {shared1}, {"@loader_path"});
  const fs::path two = rpathDylib("libtwo.dylib", "@loader_path/two/libtwo.dylib", {shared2}, {"@loader_path"});
  const fs::path app = place(executable("app", {one, two}), "app");
  const fs::path oneLib = place(one, "one/libone.dylib");
  const fs::path twoLib = place(two, "two/libtwo.dylib");
  const fs::path s1 = place(shared1, "one/libshared.dylib");
  const fs::path s2 = place(shared2, "two/libshared.dylib");

  const InfoDictionaryRef result = inspect({app});

  EXPECT_THAT(keysOf(result),
              UnorderedElementsAre(app.string(), oneLib.string(), twoLib.string(), s1.string(), s2.string()));
  EXPECT_EQ(text(entry(record(result, oneLib), "@rpath/libshared.dylib"), "resolvedPath"), s1.string());
  EXPECT_EQ(text(entry(record(result, twoLib), "@rpath/libshared.dylib"), "resolvedPath"), s2.string());
  // Each entry is compared with the file it led to: same versions, so no version finding.
  EXPECT_THAT(findings(entry(record(result, twoLib), "@rpath/libshared.dylib"), "comment"), IsEmpty());
}

// Rpaths that are duplicated, relative, name a file or a missing folder, or lead back to
// the loader itself: no hang, no crash, no false finding.
TEST_P(RpathWalk, OddRpathsGiveNoFalseFindings) {
  const fs::path self = rpathDylib("libself.dylib", "@rpath/libself.dylib", {}, {"@loader_path", "@loader_path"});
  const fs::path selfLinked =
      rpathDylib("libloop.dylib", "@rpath/libloop.dylib", {self},
                 {"@loader_path", "@loader_path", "lib", "@loader_path/libself.dylib", "@executable_path/../nowhere"});
  const fs::path app =
      place(rpathExecutable("app", {selfLinked}, {"@loader_path/lib", "@loader_path/lib", "relative/lib"}), "app");
  const fs::path loop = place(selfLinked, "lib/libloop.dylib");
  const fs::path selfPlaced = place(self, "lib/libself.dylib");

  const InfoDictionaryRef result = inspect({app});

  EXPECT_THAT(keysOf(result), UnorderedElementsAre(app.string(), loop.string(), selfPlaced.string()));
  EXPECT_THAT(allFindings(result), IsEmpty());
}

// A weakly linked library that is missing is a warning: the program starts without it.
// The same name linked strongly by another file stays an error.
TEST_P(RpathWalk, AMissingWeakLibraryIsAWarning) {
  const std::string weakName = "/opt/obrelle-nowhere/libweak.dylib";
  const std::string strongName = "/opt/obrelle-nowhere/libstrong.dylib";
  const fs::path weak = dylib("libweak.dylib", weakName);
  const fs::path strong = dylib("libstrong.dylib", strongName);
  const fs::path weakUser = rpathDylib("libuser.dylib", "@loader_path/libuser.dylib", {}, {});
  const fs::path app = place(rpathExecutable("app", {weakUser}, {}, {weak}), "app");
  place(weakUser, "libuser.dylib");
  const fs::path both = place(rpathExecutable("both", {}, {}, {strong}), "both");
  const fs::path strongUser = place(executable("strong-user", {strong}), "strong-user");

  const InfoDictionaryRef result = inspect({app});
  EXPECT_EQ(text(entry(record(result, app), weakName), "cmd"), "LC_LOAD_WEAK_DYLIB");
  EXPECT_THAT(
      allFindings(result),
      UnorderedElementsAre(
          weakName + ": warning: file not at it's intended place " + weakName + " (weak link)",
          app.string() + ": warning: " + weakName + " is not at its intended place (weak link)",
          app.string() + " > " + weakName + ": warning: Is not at its intended place " + weakName + " (weak link)"));

  const InfoDictionaryRef mixed = inspect({both, strongUser});
  EXPECT_THAT(findings(record(mixed, strongName), "error"),
              ElementsAre("file not at it's intended place " + strongName));
  EXPECT_THAT(findings(record(mixed, strongName), "warning"), IsEmpty());
}

// Without a system root, a system name that is not on this machine is one comment on its own
// row and counts as found; a system name that a system root lacks is an error.
TEST_P(RpathWalk, SystemNamesNotOnThisMachineAreNotCheckedWithoutASystemRoot) {
  const std::string libName = "/usr/lib/libobrelle-system.dylib";
  const std::string kitName = "/System/Library/Frameworks/ObrelleKit.framework/Versions/A/ObrelleKit";
  const std::string swiftName = "@rpath/libswiftObrelleCore.dylib";
  ASSERT_FALSE(fs::exists(libName));
  ASSERT_FALSE(fs::exists("/System/Library/Frameworks/ObrelleKit.framework"));
  const fs::path lib = dylib("libobrelle-system.dylib", libName);
  const fs::path kit = dylib("ObrelleKit", kitName);
  const fs::path swift = dylib("libswiftObrelleCore.dylib", swiftName);
  // As a Swift program does: the system's folder first, a bundled copy second.
  const fs::path app =
      place(rpathExecutable("app", {lib, kit, swift}, {"/usr/lib/swift", "@loader_path/bundled"}), "app");
  place(swift, "bundled/libswiftObrelleCore.dylib");

  const InfoDictionaryRef result = inspect({app});

  const std::string swiftSystem = "/usr/lib/swift/libswiftObrelleCore.dylib";
  ASSERT_FALSE(fs::exists(swiftSystem));
  EXPECT_THAT(keysOf(result), UnorderedElementsAre(app.string(), libName, kitName, swiftSystem));
  const std::string comment = "system library, not on this machine: not checked";
  EXPECT_THAT(allFindings(result),
              UnorderedElementsAre(libName + ": comment: " + comment, kitName + ": comment: " + comment,
                                   swiftSystem + ": comment: " + comment));
  EXPECT_EQ(text(entry(record(result, app), libName), "foundBy"), "system library rule");
  EXPECT_EQ(text(entry(record(result, app), swiftName), "resolvedPath"), swiftSystem);

  // With a system root that lacks them, each is an error: that system does not have them.
  const fs::path emptyRoot = dir_ / "empty-root";
  fs::create_directories(emptyRoot);
  const InfoDictionaryRef checked = inspectWith({app}, rootedAt(emptyRoot));
  EXPECT_THAT(findings(record(checked, libName), "error"),
              ElementsAre("file not at it's intended place " + libName + " (not in the system root)"));
  EXPECT_THAT(findings(record(checked, app), "error"), UnorderedElementsAre(libName + " is not at its intended place",
                                                                            kitName + " is not at its intended place"));
  EXPECT_THAT(texts(entry(record(checked, app), libName), "triedPaths"),
              ElementsAre((emptyRoot / "usr/lib/libobrelle-system.dylib").string(),
                          (emptyRoot / "usr/lib/libobrelle-system.tbd").string()));
  // The system's Swift folder is not in that root either, so the bundled copy is taken.
  EXPECT_EQ(text(entry(record(checked, app), swiftName), "resolvedPath"),
            (dir_ / "bundled/libswiftObrelleCore.dylib").string());
}

// A Swift program lists the system's Swift folder first, then its own: a library that the
// system does not ship there is looked for in the next rpath, as the loader does, and one that
// no rpath holds is missing, not a system library left unchecked.
TEST_P(RpathWalk, OnlyTheSwiftRuntimeComesFromTheSystemsSwiftFolder) {
  const std::string kitName = "@rpath/ObrelleControl.framework/Versions/A/ObrelleControl";
  const std::string goneName = "@rpath/libobrelle-nowhere.dylib";
  const std::string runtimeName = "@rpath/libswiftObrelleRuntime.dylib";
  ASSERT_FALSE(fs::exists("/usr/lib/swift/ObrelleControl.framework"));
  ASSERT_FALSE(fs::exists("/usr/lib/swift/libswiftObrelleRuntime.dylib"));
  const fs::path kit = dylib("ObrelleControl", kitName);
  const fs::path gone = dylib("libobrelle-nowhere.dylib", goneName);
  const fs::path runtime = dylib("libswiftObrelleRuntime.dylib", runtimeName);
  const fs::path app =
      place(rpathExecutable("axe", {kit, gone, runtime}, {"/usr/lib/swift", "@executable_path/Frameworks"}), "axe");
  const fs::path placedKit = place(kit, "Frameworks/ObrelleControl.framework/Versions/A/ObrelleControl");

  const InfoDictionaryRef result = inspect({app});

  const InfoDictionaryRef top = record(result, app);
  EXPECT_EQ(text(entry(top, kitName), "resolvedPath"), placedKit.string());
  EXPECT_EQ(text(entry(top, kitName), "foundBy"), "@rpath @executable_path/Frameworks");
  EXPECT_EQ(text(entry(top, runtimeName), "resolvedPath"), "/usr/lib/swift/libswiftObrelleRuntime.dylib");
  EXPECT_THAT(findings(record(result, goneName), "error"), ElementsAre("file not at it's intended place " + goneName));
  EXPECT_THAT(
      texts(entry(top, goneName), "triedPaths"),
      ElementsAre("/usr/lib/swift/libobrelle-nowhere.dylib", (dir_ / "Frameworks/libobrelle-nowhere.dylib").string()));
}

// Under a system root, system names are found as files or as text stubs (YAML and JSON),
// whose install names and versions the checks then use.
TEST_P(RpathWalk, ASystemRootGivesFilesAndStubsToCheckAgainst) {
  const std::string yamlName = "/usr/lib/libobrelle-yaml.dylib";
  const std::string jsonName = "/System/Library/Frameworks/ObrelleJson.framework/Versions/A/ObrelleJson";
  const std::string realName = "/usr/lib/libobrelle-real.dylib";
  const std::string badName = "/usr/lib/libobrelle-bad.dylib";
  const fs::path yaml = dylib("libobrelle-yaml.dylib", yamlName, {}, "2.0.0", "1.0.0");
  const fs::path json = dylib("ObrelleJson", jsonName, {}, "1.0.0", "1.0.0");
  const fs::path real = dylib("libobrelle-real.dylib", realName);
  const fs::path bad = dylib("libobrelle-bad.dylib", badName);
  const fs::path app = place(executable("app", {yaml, json, real, bad}), "app");

  const fs::path root = dir_ / "MacOSX.sdk";
  const fs::path yamlStub = writeFile("MacOSX.sdk/usr/lib/libobrelle-yaml.tbd",
                                      "--- !tapi-tbd\n"
                                      "tbd-version: 4\n"
                                      "targets: [ x86_64-macos, arm64-macos ]\n"
                                      "install-name: '/usr/lib/libobrelle-yaml.dylib'\n"
                                      "current-version: 3\n"
                                      "...\n");
  const fs::path jsonStub = writeFile("MacOSX.sdk/System/Library/Frameworks/ObrelleJson.framework/ObrelleJson.tbd",
                                      R"({"tapi_tbd_version": 5, "main_library": {
                                            "target_info": [{"target": "x86_64-macos"}],
                                            "install_names": [{"name": ")" +
                                          jsonName + R"("}],
                                            "current_versions": [{"version": "2.1"}],
                                            "compatibility_versions": [{"version": "2"}]}})");
  const fs::path realPlaced = place(real, root / "usr/lib/libobrelle-real.dylib");
  const fs::path badStub = writeFile("MacOSX.sdk/usr/lib/libobrelle-bad.tbd", "--- !tapi-tbd\n[[[\n");

  const InfoDictionaryRef result = inspectWith({app}, rootedAt(root));

  EXPECT_THAT(keysOf(result), UnorderedElementsAre(app.string(), yamlStub.string(), jsonStub.string(),
                                                   realPlaced.string(), badStub.string()));
  const InfoDictionaryRef top = record(result, app);
  EXPECT_EQ(text(entry(top, yamlName), "foundBy"), "system root stub");
  EXPECT_EQ(text(entry(top, jsonName), "resolvedPath"), jsonStub.string());
  EXPECT_EQ(text(entry(top, realName), "foundBy"), "system root");
  EXPECT_EQ(text(record(result, yamlStub), "id"), yamlName);
  EXPECT_EQ(text(record(result, yamlStub), "version"), "3.0.0");
  EXPECT_EQ(text(record(result, jsonStub), "compatibility"), "2.0.0");

  // The stub that is no stub is an error on its own row and nowhere else; the versions
  // differ from what the program was linked with, and the JSON one is no longer compatible.
  EXPECT_THAT(findings(record(result, badStub), "error"), ::testing::SizeIs(1));
  EXPECT_THAT(findings(entry(top, yamlName), "comment"), ElementsAre("actual version:3.0.0"));
  EXPECT_THAT(findings(entry(top, yamlName), "warning"), IsEmpty());
  EXPECT_THAT(findings(entry(top, jsonName), "warning"), ElementsAre("compatibility mismatch 2.0.0"));
  EXPECT_THAT(findings(entry(top, realName), "comment"), IsEmpty());
  EXPECT_THAT(findings(record(result, realPlaced), "error"), IsEmpty());
  EXPECT_THAT(findings(record(result, yamlStub), "error"), IsEmpty());
  EXPECT_THAT(findings(top, "error"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tools, RpathWalk, ::testing::Values(Tool::InProcess, Tool::Ours, Tool::Reference), toolName);

}  // namespace
}  // namespace obrelle::endtoend
