// The deep walk on real layouts: what it finds behind every install name, what it reports
// when it finds nothing, and how often it runs the display tool.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "analysis/EndToEnd.h"
#include "analysis/WalkResultDictionary.h"

namespace obrelle::endtoend {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class DeepWalk : public EndToEnd {
 protected:
  // Puts a wrapper in front of the chosen tool that notes every run, so a test can count
  // how often each file was inspected.
  void countToolRuns() {
    const fs::path wrapper = dir_ / "counting-otool";
    std::ofstream(wrapper) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.log\"\nexec '" << toolPath(GetParam())
                           << "' \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    setenv("OBRELLE_OTOOL", wrapper.c_str(), 1);
  }

  // How many "-L" listings were asked for the file at path.
  int inspections(const fs::path& path) {
    std::ifstream log(dir_ / "counting-otool.log");
    int count = 0;
    for (std::string line; std::getline(log, line);) count += line == "-L " + path.string();
    return count;
  }
};

TEST_P(DeepWalk, AppBundleResolvesExecutableAndLoaderNames) {
  const fs::path baz = dylib("libbaz.dylib", "@loader_path/libbaz.dylib");
  const fs::path bar = dylib("Bar", "@executable_path/../Frameworks/Bar.framework/Versions/A/Bar", {baz});
  const fs::path res = dylib("libres.dylib", "@executable_path/../Resources/libres.dylib");
  const fs::path app = appBundle("Foo", executable("Foo", {bar, res}));
  const fs::path barBinary = framework(app / "Contents" / "Frameworks", "Bar", bar);
  place(baz, barBinary.parent_path() / "libbaz.dylib");
  place(res, app / "Contents" / "Resources" / "libres.dylib");

  const InfoDictionaryRef result = inspect({app});

  // The dropped bundle is keyed by its executable, and "@executable_path" is that
  // executable's folder, not the bundle's.
  const fs::path exe = app / "Contents" / "MacOS" / "Foo";
  EXPECT_THAT(keysOf(result), UnorderedElementsAre(exe.string(), barBinary.string(),
                                                   (barBinary.parent_path() / "libbaz.dylib").string(),
                                                   (app / "Contents" / "Resources" / "libres.dylib").string()));
  EXPECT_THAT(allErrors(result), IsEmpty());
  const InfoDictionaryRef top = record(result, exe);
  ASSERT_TRUE(top);
  EXPECT_EQ(*top->stringForKey("path"), exe.string());
  EXPECT_TRUE(*top->objectForKey("isExecutable")->boolean());
  EXPECT_EQ(top->valueForKeyPath("attributes.NSFilePosixPermissions")->number()->asUnsigned(), 0755u);
  EXPECT_EQ(*record(result, barBinary)->stringForKey("id"),
            "@executable_path/../Frameworks/Bar.framework/Versions/A/Bar");
}

TEST_P(DeepWalk, MissingLibraryIsKeptUnderItsName) {
  const std::string missing = "/opt/obrelle-nowhere/libobrelle-nowhere.dylib";
  ASSERT_FALSE(fs::exists(missing));
  const fs::path app = place(executable("app", {dylib("libobrelle-nowhere.dylib", missing)}), "app");

  const InfoDictionaryRef result = inspect({app});

  ASSERT_THAT(keysOf(result), UnorderedElementsAre(app.string(), missing));
  const InfoDictionaryRef lost = record(result, missing);
  EXPECT_EQ(lost->size(), 3u) << lost->description();  // "path", "error" and its code only
  EXPECT_EQ(*lost->stringForKey("errorCodes"), "missing-library");
  EXPECT_EQ(*lost->stringForKey("path"), missing);
  EXPECT_THAT(findings(lost, "error"), ElementsAre("file not at it's intended place " + missing));
  // The analysis then reports the name on the file that lists it, and on its entry.
  EXPECT_THAT(findings(record(result, app), "error"), ElementsAre(missing + " is not at its intended place"));
  EXPECT_THAT(findings(entry(record(result, app), missing), "error"),
              ElementsAre("Is not at its intended place " + missing));
}

// A framework in the user's library folder is taken before the application's own copy, and
// before a missing absolute path; the analysis then says the install names lead elsewhere.
TEST_P(DeepWalk, FrameworkSearchTakesTheUsersLibraryFolderFirst) {
  const std::string quxName = "/Library/Frameworks/ObrelleQux.framework/Versions/A/ObrelleQux";
  const std::string zapName = "@executable_path/../Frameworks/ObrelleZap.framework/Versions/A/ObrelleZap";
  ASSERT_FALSE(fs::exists("/Library/Frameworks/ObrelleQux.framework"));
  ASSERT_FALSE(fs::exists("/Library/Frameworks/ObrelleZap.framework"));
  const fs::path qux = dylib("ObrelleQux", quxName);
  const fs::path zap = dylib("ObrelleZap", zapName);
  const fs::path app = appBundle("Foo", executable("Foo", {qux, zap}));
  const fs::path appsZap = framework(app / "Contents" / "Frameworks", "ObrelleZap", zap);
  const fs::path homeQux = framework(home_ / "Library" / "Frameworks", "ObrelleQux", qux, static_cast<fs::perms>(0644));
  const fs::path homeZap = framework(home_ / "Library" / "Frameworks", "ObrelleZap", zap);

  const InfoDictionaryRef result = inspect({app});

  const fs::path exe = app / "Contents" / "MacOS" / "Foo";
  ASSERT_THAT(keysOf(result), UnorderedElementsAre(exe.string(), homeQux.string(), homeZap.string()));
  EXPECT_FALSE(result->contains(appsZap.string()));
  // The executable flag is that of the file found.
  EXPECT_FALSE(*record(result, homeQux)->objectForKey("isExecutable")->boolean());
  EXPECT_THAT(findings(record(result, homeQux), "error"), ElementsAre("library not at it's intended place " + quxName));
  EXPECT_THAT(findings(record(result, homeQux), "warning"), ElementsAre("file permissions 644"));
  EXPECT_THAT(findings(record(result, homeZap), "error"), IsEmpty());  // an "@" id is never misplaced

  const InfoDictionaryRef top = record(result, exe);
  EXPECT_THAT(findings(top, "error"),
              ElementsAre(quxName + " is not at its intended place", zapName + " is not at its intended place"));
  EXPECT_THAT(findings(entry(top, quxName), "error"), ElementsAre("Is not at its intended place " + quxName));
  EXPECT_THAT(findings(entry(top, zapName), "error"), ElementsAre("Is not at its intended place " + zapName));
}

TEST_P(DeepWalk, FolderThatIsNoBundleAndFilesThatAreNotMachO) {
  const fs::path folder = dir_ / "plain folder";
  fs::create_directories(folder / "inside");
  const fs::path bundleWithoutExecutable = appBundle("Empty", executable("Empty", {}));
  fs::remove(bundleWithoutExecutable / "Contents" / "MacOS" / "Empty");
  const fs::path text = dir_ / "libtext.dylib";
  std::ofstream(text) << "not a Mach-O file\n";
  fs::permissions(text, static_cast<fs::perms>(0755));
  const fs::path app =
      place(executable("app", {dylib("libtext.dylib", "@loader_path/libtext.dylib", {}, "1.2.0", "1.0.0")}), "app");

  for (const fs::path& dropped : {folder, bundleWithoutExecutable}) {
    const InfoDictionaryRef result = inspect({dropped});
    ASSERT_THAT(keysOf(result), ElementsAre(dropped.string()));
    const InfoDictionaryRef only = record(result, dropped);
    EXPECT_EQ(only->size(), 3u) << only->description();
    EXPECT_EQ(*only->stringForKey("errorCodes"), "not-macho");
    EXPECT_THAT(findings(only, "error"), ElementsAre(dropped.string() + " is a directory"));
  }

  // Dropped, and listed by another file: the record of the file itself, with nothing but
  // the failure; the entry that lists it sees a target without versions.
  const InfoDictionaryRef alone = inspect({text});
  ASSERT_THAT(keysOf(alone), ElementsAre(text.string()));
  EXPECT_EQ(record(alone, text)->size(), 3u) << record(alone, text)->description();  // and the finding's code
  EXPECT_THAT(findings(record(alone, text), "error"), ElementsAre("is not a mach-o file"));

  const InfoDictionaryRef result = inspect({app});
  EXPECT_THAT(findings(record(result, text), "error"), ElementsAre("is not a mach-o file"));
  const InfoDictionaryRef listed = entry(record(result, app), "@loader_path/libtext.dylib");
  EXPECT_THAT(findings(listed, "error"), IsEmpty());
  EXPECT_THAT(findings(listed, "comment"), ElementsAre("actual version:(null)"));
  EXPECT_THAT(findings(listed, "warning"), ElementsAre("compatibility mismatch (null)"));
}

TEST_P(DeepWalk, LoaderPrefixOfADroppedNameHasNoBase) {
  const InfoDictionaryRef result = walkResultDictionary(walkLibraries({"@loader_path/libx.dylib"}));
  ASSERT_THAT(keysOf(result), ElementsAre("@loader_path/libx.dylib"));
  EXPECT_THAT(findings(record(result, "@loader_path/libx.dylib"), "error"),
              ElementsAre("@loader_path can not be determined", "no such file or folder @loader_path/libx.dylib"));
  EXPECT_THAT(record(result, "@loader_path/libx.dylib")->stringsForKey("errorCodes"),
              ElementsAre("prefix-undetermined", "input-not-found"));
  EXPECT_THAT(keysOf(walkResultDictionary(walkLibraries({}))), IsEmpty());
}

TEST_P(DeepWalk, LibrariesThatListEachOtherEndTheWalk) {
  // Each must exist before the other can be linked against it: link a first build of one.
  const fs::path firstB =
      dylib("libb.dylib", "@loader_path/libb.dylib", {}, "1.0.0", "1.0.0", "int b_first(void) { return 1; }\n");
  const fs::path a = dylib("liba.dylib", "@loader_path/liba.dylib", {firstB});
  const fs::path b = dylib("libb.dylib", "@loader_path/libb.dylib", {a});
  const fs::path placedA = place(a, "liba.dylib");
  const fs::path placedB = place(b, "libb.dylib");
  countToolRuns();

  const InfoDictionaryRef result = inspect({placedA});

  EXPECT_THAT(keysOf(result), UnorderedElementsAre(placedA.string(), placedB.string()));
  EXPECT_THAT(allErrors(result), IsEmpty());
  EXPECT_EQ(inspections(placedA), 1);
  EXPECT_EQ(inspections(placedB), 1);
}

// One file under two names (a link beside it, and a name with ".." in it) and the same
// path dropped twice: one record, and the tool runs once for the file.
TEST_P(DeepWalk, OneFileReachedUnderSeveralNamesIsInspectedOnce) {
  const fs::path shared = dylib("libshared.dylib", "@loader_path/libshared.dylib");
  const fs::path app = place(executable("app", {shared, dylib("libalias.dylib", "@loader_path/libalias.dylib"),
                                                dylib("libshared.dylib", "@loader_path/sub/../libshared.dylib")}),
                             "app");
  const fs::path placed = place(shared, "libshared.dylib");
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("libshared.dylib", dir_ / "libalias.dylib");
  countToolRuns();

  const InfoDictionaryRef result = inspect({app, app});

  EXPECT_THAT(keysOf(result), UnorderedElementsAre(app.string(), placed.string()));
  EXPECT_EQ(inspections(placed), 1);
  EXPECT_EQ(inspections(app), 1);
  // The cache serves a later walk without running the tool again.
  inspect({placed});
  EXPECT_EQ(inspections(placed), 1);
  // The analysis checks each name against the key, and all three lead to the one record.
  EXPECT_THAT(allErrors(result), IsEmpty());
}

// Inspections on several threads give the walk of one thread: the same records, findings and
// order. Two copies of one layout, so that neither walk finds the other's records cached.
TEST_P(DeepWalk, ThreadsChangeNothingInTheResult) {
  const fs::path leaf = dylib("libleaf.dylib", "@loader_path/libleaf.dylib", {}, "2.0.0");
  std::vector<fs::path> middles;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "libmid" + std::to_string(i) + ".dylib";
    middles.push_back(dylib(name, "@loader_path/" + name, {leaf}, "1.0.0", "1.0.0",
                            "int mid" + std::to_string(i) + "(void) { return 0; }\n"));
  }
  middles.push_back(dylib("libgone.dylib", "/opt/obrelle-nowhere/libgone.dylib"));
  const fs::path program = executable("app", middles);
  auto layout = [&](const std::string& folder) {
    for (const fs::path& middle : middles) place(middle, fs::path(folder) / middle.filename());
    place(leaf, fs::path(folder) / "libleaf.dylib", static_cast<fs::perms>(0644));
    return place(program, fs::path(folder) / "app");
  };
  auto walked = [&](const fs::path& app, unsigned jobs) {
    WalkSettings settings;
    settings.jobs = jobs;
    InfoDictionaryRef result = walkResultDictionary(inspectProgram({app.string()}, settings));
    // The copies differ in their folder and in their file system facts only.
    for (const auto& [key, value] : *result)
      if (const InfoDictionaryRef r = value.dictionary()) r->removeObjectForKey("attributes");
    std::string text = result->description();
    const std::string folder = app.parent_path().string();
    for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
      text.replace(at, folder.size(), "FOLDER");
    return text;
  };
  const std::string alone = walked(layout("alone"), 1);
  const std::string together = walked(layout("together"), 6);
  EXPECT_EQ(alone, together);
  EXPECT_NE(alone.find("libleaf.dylib"), std::string::npos);
}

// Progress is told after each file's record; a flag set from it ends the walk at once, and a
// later walk without the flag finds everything.
TEST_P(DeepWalk, ProgressIsToldPerFileAndACancelledWalkEndsWithWalkCancelled) {
  const fs::path c = dylib("libc2.dylib", "@loader_path/libc2.dylib");
  const fs::path b = dylib("libb2.dylib", "@loader_path/libb2.dylib", {c});
  const fs::path app = place(executable("app", {b}), "app");
  place(b, "libb2.dylib");
  place(c, "libc2.dylib");

  std::vector<std::size_t> told;
  WalkSettings settings;
  settings.progress = [&](std::size_t done, std::size_t) { told.push_back(done); };
  const InfoDictionaryRef whole = walkResultDictionary(walkLibraries({app.string()}, settings));
  EXPECT_THAT(told, ElementsAre(1u, 2u, 3u));
  EXPECT_EQ(whole->size(), 3u);

  std::atomic<bool> cancelled = false;
  told.clear();
  settings.cancelled = &cancelled;
  settings.progress = [&](std::size_t done, std::size_t waiting) {
    told.push_back(done);
    EXPECT_EQ(waiting, 1u);  // the one library of the first file
    cancelled = true;
  };
  EXPECT_THROW(walkLibraries({app.string()}, settings), WalkCancelled);
  EXPECT_THAT(told, ElementsAre(1u));
}

// A display tool that hangs is ended by the cancellation, not by its time limit.
TEST_P(DeepWalk, CancellingEndsAToolRunThatHangs) {
  const fs::path app = place(executable("app", {}), "app");
  const fs::path marker = dir_ / "tool-started";
  const fs::path hanging = dir_ / "hanging-otool";
  std::ofstream(hanging) << "#!/bin/sh\necho $$ > '" << marker.string() << "'\nexec sleep 600\n";
  fs::permissions(hanging, fs::perms::owner_all);
  setenv("OBRELLE_OTOOL", hanging.c_str(), 1);

  std::atomic<bool> cancelled = false;
  std::thread canceller([&] {
    while (!fs::exists(marker) || fs::file_size(marker) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancelled = true;
  });
  WalkSettings settings;
  settings.cancelled = &cancelled;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(walkLibraries({app.string()}, settings), WalkCancelled);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50));
  pid_t tool = 0;
  std::ifstream(marker) >> tool;
  ASSERT_GT(tool, 0);
  EXPECT_NE(kill(tool, 0), 0);  // killed and collected
  setenv("OBRELLE_OTOOL", toolPath(GetParam()).c_str(), 1);
}

INSTANTIATE_TEST_SUITE_P(Tools, DeepWalk, ::testing::Values(Tool::Ours, Tool::Reference), toolName);

}  // namespace
}  // namespace obrelle::endtoend
