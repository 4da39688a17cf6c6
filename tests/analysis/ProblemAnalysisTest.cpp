// The findings of the analysis on real layouts: identity, duplicates, permissions, age,
// garbage-collection flags, install names and versions.
#include <sys/stat.h>

#include <chrono>

#include "analysis/EndToEnd.h"
#include "analysis/WalkResultDictionary.h"
#include "support/MachOBytes.h"

namespace obrelle::endtoend {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ProblemAnalysis : public EndToEnd {};

TEST_P(ProblemAnalysis, LibraryIdAgainstItsKey) {
  const std::string elsewhere = "/usr/local/lib/libobrelle-id.dylib";
  const fs::path misplaced = place(dylib("libobrelle-id.dylib", elsewhere), "libobrelle-id.dylib");
  const fs::path relative = place(dylib("libloaded.dylib", "@loader_path/libloaded.dylib"), "libloaded.dylib");
  // Its id is its own absolute path only through a link; the key is the file behind it.
  const fs::path linkedName = dir_ / "link" / "libself.dylib";
  const fs::path real = place(dylib("libself.dylib", linkedName.string()), "real/libself.dylib");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link");

  const InfoDictionaryRef result = inspect({misplaced, relative, real});

  EXPECT_THAT(findings(record(result, misplaced), "error"),
              ElementsAre("library not at it's intended place " + elsewhere));
  EXPECT_THAT(findings(record(result, relative), "error"), IsEmpty());
  EXPECT_THAT(findings(record(result, real), "error"), IsEmpty());
}

// Two different libraries of one name: the one visited second names the first. A name that
// nothing resolved is no file: it is no duplicate, and no file is called a duplicate of it.
TEST_P(ProblemAnalysis, DuplicateNames) {
  const fs::path one = dylib("libdup.dylib", "@loader_path/one/libdup.dylib");
  const fs::path two = dylib("libdup.dylib", "@loader_path/two/libdup.dylib");
  const fs::path gone = dylib("libdup.dylib", "@loader_path/gone/libdup.dylib");
  const fs::path app = place(executable("app", {gone, one, two}), "app");
  const fs::path placedOne = place(one, "one/libdup.dylib");
  const fs::path placedTwo = place(two, "two/libdup.dylib");

  const InfoDictionaryRef result = inspect({app});

  EXPECT_THAT(findings(record(result, placedOne), "error"), IsEmpty());
  EXPECT_THAT(findings(record(result, placedTwo), "error"), ElementsAre("duplicate library " + placedOne.string()));
  EXPECT_THAT(findings(record(result, app), "error"),
              ElementsAre("@loader_path/gone/libdup.dylib is not at its intended place"));
  std::vector<std::string> duplicates;
  for (const std::string& finding : allErrors(result))
    if (finding.find("duplicate library") != std::string::npos) duplicates.push_back(finding);
  EXPECT_THAT(duplicates, ElementsAre(placedTwo.string() + ": duplicate library " + placedOne.string()));
}

// A bundled copy of a system library duplicates the system's own, whether or not this machine
// has that one to check: only a name that nothing resolved stands for no file.
TEST_P(ProblemAnalysis, ABundledCopyOfASystemLibraryIsADuplicate) {
  const std::string systemName = "/usr/lib/libobrelle-dup.1.dylib";
  ASSERT_FALSE(fs::exists(systemName));
  const fs::path system = dylib("libobrelle-dup.1.dylib", systemName);
  const fs::path bundled = dylib("libobrelle-dup.1.dylib", "@loader_path/libobrelle-dup.1.dylib");
  const fs::path gone = dylib("libobrelle-gone.dylib", "@loader_path/gone/libobrelle-gone.dylib");
  const fs::path goneToo = dylib("libobrelle-gone.dylib", "@loader_path/also/libobrelle-gone.dylib");
  const fs::path app = place(executable("app", {bundled, system, gone, goneToo}), "app");
  const fs::path placed = place(bundled, "libobrelle-dup.1.dylib");

  const InfoDictionaryRef result = inspect({app});

  std::vector<std::string> duplicates;
  for (const std::string& finding : allErrors(result))
    if (finding.find("duplicate library") != std::string::npos) duplicates.push_back(finding);
  // The later of the two in path order carries it, naming the other.
  const std::string bundledName = placed.string();
  const auto [first, second] = std::minmax(systemName, bundledName);
  EXPECT_THAT(duplicates, ElementsAre(second + ": duplicate library " + first));
}

TEST_P(ProblemAnalysis, PermissionsNeedReadAndExecuteForEveryone) {
  struct Case {
    unsigned mode;
    Texts warnings;
  };
  const std::vector<Case> cases = {
      {0755, {}},
      {0555, {}},
      {04755, {}},
      {0777, {}},
      {0644, {"file permissions 644"}},
      {0711, {"file permissions 711"}},
      {04751, {"file permissions 4751"}},
  };
  std::vector<fs::path> libraries;
  for (const Case& c : cases) {
    const std::string name = "libmode" + std::to_string(c.mode) + ".dylib";
    libraries.push_back(dylib(name, "@loader_path/" + name));
  }
  const fs::path app = place(executable("app", libraries), "app");
  std::vector<fs::path> placed;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    placed.push_back(place(libraries[i], libraries[i].filename()));
    ASSERT_EQ(chmod(placed.back().c_str(), cases[i].mode), 0);
  }

  const InfoDictionaryRef result = inspect({app});

  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(findings(record(result, placed[i]), "warning"), cases[i].warnings) << placed[i];
}

// The reference for age is the record under the key /usr/lib/libSystem.B.dylib. The tests
// write nothing under /usr, and what this machine has there is not ours to judge, so the
// test walks a libSystem stub laid out in the scratch folder, with its real attributes, and
// puts its record under that key before the analysis, exactly as if the walk had found it there.
TEST_P(ProblemAnalysis, LibrariesMuchOlderThanTheSystemLibrary) {
  using namespace std::chrono;
  const fs::path system = place(obrelle::testing::stubLibSystem(), "usr/lib/libSystem.B.dylib");
  std::vector<std::pair<std::string, seconds>> ages = {{"libnewer.dylib", seconds(-3600)},
                                                       {"libsame.dylib", seconds(0)},
                                                       {"libedge.dylib", seconds(31622400)},
                                                       {"libold.dylib", seconds(31622401)}};
  std::vector<fs::path> libraries;
  for (const auto& [name, age] : ages) libraries.push_back(dylib(name, "@loader_path/" + name));
  const fs::path app = place(executable("app", libraries), "app");

  const fs::file_time_type reference = fs::file_time_type::clock::now() - hours(24 * 365 * 3);
  fs::last_write_time(system, reference);
  std::vector<fs::path> placed;
  for (std::size_t i = 0; i < ages.size(); ++i) {
    placed.push_back(place(libraries[i], libraries[i].filename()));
    fs::last_write_time(placed.back(), reference - ages[i].second);
  }

  const std::vector<std::string> names = {app.string(), system.string()};
  WalkResult walk = walkLibraries(names);
  // Without a reference nothing is old.
  {
    WalkResult withoutReference = walk;
    withoutReference.erase(system.string());
    withoutReference.erase("/usr/lib/libSystem.B.dylib");
    analyseWalk(withoutReference, names.front());
    const InfoDictionaryRef analysed = walkResultDictionary(withoutReference);
    for (const fs::path& p : placed) EXPECT_THAT(findings(record(analysed, p), "warning"), IsEmpty()) << p;
  }
  auto systemFile = walk.extract(system.string());
  ASSERT_TRUE(systemFile && systemFile.mapped().record && systemFile.mapped().record->attributes);
  systemFile.key() = "/usr/lib/libSystem.B.dylib";
  auto movedRecord = std::make_shared<FileRecord>(*systemFile.mapped().record);
  movedRecord->path = "/usr/lib/libSystem.B.dylib";
  systemFile.mapped().record = movedRecord;
  walk.insert(std::move(systemFile));
  analyseWalk(walk, names.front());
  const InfoDictionaryRef result = walkResultDictionary(walk);

  const std::vector<Texts> expected = {{}, {}, {}, {"library is old"}};
  for (std::size_t i = 0; i < placed.size(); ++i)
    EXPECT_EQ(findings(record(result, placed[i]), "warning"), expected[i]) << placed[i];
  EXPECT_THAT(findings(record(result, app), "warning"), IsEmpty());  // built just now
}

// Under a system root the references are the root's own libSystem and Foundation, which the
// walk keeps under their places in the root.
TEST_P(ProblemAnalysis, TheReferencesUnderASystemRootAreTheRootsOwn) {
  using namespace std::chrono;
  const fs::path root = dir_ / "Volume";
  const fs::path system = place(obrelle::testing::stubLibSystem(), root / "usr/lib/libSystem.B.dylib");
  const std::string foundationName = "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation";
  const fs::path foundation = dylib("Foundation", foundationName, {}, "677.22.0", "300.0.0", imageInfoSource(6));
  place(foundation, root / ("." + foundationName));
  const fs::path old = dylib("libold.dylib", "@loader_path/libold.dylib");
  const fs::path app = place(
      executable("app", {system, foundation, old}, "c", imageInfoSource(0) + "int main(void) { return 0; }\n"), "app");
  const fs::path placedOld = place(old, "libold.dylib");
  const fs::file_time_type now = fs::file_time_type::clock::now();
  fs::last_write_time(system, now);
  fs::last_write_time(placedOld, now - hours(24 * 400));

  WalkSettings settings = withoutSignatures();
  settings.systemRoot = root.string();
  WalkResult walk = walkLibraries({app.string()}, settings);
  analyseWalk(walk, app.string(), settings);
  const InfoDictionaryRef result = walkResultDictionary(walk);

  ASSERT_TRUE(record(result, system)) << result->description();
  EXPECT_THAT(findings(record(result, placedOld), "warning"), ElementsAre("library is old"));
  const InfoValue* appFlags = record(result, app)->valueForKeyPath("objc.flags");
  ASSERT_TRUE(appFlags && appFlags->string());
  EXPECT_THAT(findings(record(result, app), "warning"),
              ElementsAre("garbage collection mish-mash " + *appFlags->string()));
}

// The reference flags are those of the record under the system Foundation's key. The test
// links the app against a Foundation fixture that names itself in the scratch folder, and
// moves its record under the system key before the analysis: the tests write nothing under
// /System, and whether this machine has a Foundation there must not matter. The flags
// themselves come from the inspection of real files.
TEST_P(ProblemAnalysis, GarbageCollectionFlagsAgainstFoundation) {
  const std::string foundationName = "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation";
  struct Case {
    unsigned foundationFlags;
    bool appWarned;
  };
  for (const Case& c : {Case{6, true}, Case{0x40, false}}) {
    SCOPED_TRACE(c.foundationFlags);
    // A folder of its own for each case: the cache keeps the first record of a path.
    const fs::path folder = "case-" + std::to_string(c.foundationFlags);
    const fs::path found = dir_ / folder / "Foundation";
    const fs::path foundation =
        dylib("Foundation", found.string(), {}, "677.22.0", "300.0.0", imageInfoSource(c.foundationFlags));
    place(foundation, found);
    const fs::path sameAsFoundation =
        dylib("libgc.dylib", "@loader_path/libgc.dylib", {}, "1.0.0", "1.0.0", imageInfoSource(6));
    const fs::path plain = dylib("libplain.dylib", "@loader_path/libplain.dylib");
    // The app's image info says it is not built for garbage collection.
    const fs::path app = place(executable("app", {foundation, sameAsFoundation, plain}, "c",
                                          imageInfoSource(0) + "int main(void) { return 0; }\n"),
                               folder / "app");
    const fs::path placedGc = place(sameAsFoundation, folder / "libgc.dylib");
    const fs::path placedPlain = place(plain, folder / "libplain.dylib");

    WalkResult walk = walkLibraries({app.string()});
    auto foundationFile = walk.extract(found.string());
    ASSERT_TRUE(foundationFile);
    foundationFile.key() = foundationName;
    walk.insert(std::move(foundationFile));
    analyseWalk(walk, app.string());
    const InfoDictionaryRef result = walkResultDictionary(walk);

    const InfoValue* appFlags = record(result, app)->valueForKeyPath("objc.flags");
    ASSERT_TRUE(appFlags && appFlags->string());
    EXPECT_EQ(appFlags->string()->substr(0, 3), "0x0");
    EXPECT_EQ(findings(record(result, app), "warning"),
              c.appWarned ? Texts{"garbage collection mish-mash " + *appFlags->string()} : Texts{});
    EXPECT_THAT(findings(record(result, placedGc), "warning"), IsEmpty());     // the same flags as Foundation
    EXPECT_THAT(findings(record(result, placedPlain), "warning"), IsEmpty());  // no image info at all
    EXPECT_THAT(findings(record(result, foundationName), "warning"), IsEmpty());
  }
}

// What the file was linked against, and what was found in its place.
TEST_P(ProblemAnalysis, VersionsAndCompatibilityVersions) {
  struct Case {
    std::string name, linkedVersion, linkedCompatibility, foundVersion, foundCompatibility;
    Texts entryComments, entryWarnings, recordComments, recordWarnings;
  };
  const std::vector<Case> cases = {
      {"libsame.dylib", "1.2.0", "1.0.0", "1.2.0", "1.0.0", {}, {}, {}, {}},
      // Compatibility versions only count when the current versions differ.
      {"libcompat.dylib", "1.2.0", "1.0.0", "1.2.0", "2.0.0", {}, {}, {}, {}},
      {"libnewer.dylib",
       "1.2.0",
       "1.0.0",
       "1.3.0",
       "1.0.0",
       {"actual version:1.3.0"},
       {},
       {"libnewer.dylib version:1.2.0 actual:1.3.0"},
       {}},
      {"libboth.dylib",
       "1.2.0",
       "1.0.0",
       "2.0.0",
       "2.0.0",
       {"actual version:2.0.0"},
       {"compatibility mismatch 2.0.0"},
       {"libboth.dylib version:1.2.0 actual:2.0.0"},
       {"libboth.dylib compatibility mismatch 1.0.0 2.0.0"}},
      // Lower is reported like higher: versions are compared as texts only.
      {"liblower.dylib",
       "3.1.0",
       "3.0.0",
       "3.0.1",
       "2.0.0",
       {"actual version:3.0.1"},
       {"compatibility mismatch 2.0.0"},
       {"liblower.dylib version:3.1.0 actual:3.0.1"},
       {"liblower.dylib compatibility mismatch 3.0.0 2.0.0"}},
  };
  std::vector<fs::path> linked;
  for (const Case& c : cases)
    linked.push_back(dylib(c.name, "@loader_path/" + c.name, {}, c.linkedVersion, c.linkedCompatibility));
  const fs::path app = place(executable("app", linked), "app");
  for (const Case& c : cases)
    place(dylib(c.name, "@loader_path/" + c.name, {}, c.foundVersion, c.foundCompatibility), c.name);

  const InfoDictionaryRef result = inspect({app});

  const InfoDictionaryRef top = record(result, app);
  Texts recordComments, recordWarnings;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InfoDictionaryRef e = entry(top, "@loader_path/" + c.name);
    ASSERT_TRUE(e);
    EXPECT_THAT(findings(e, "error"), IsEmpty());
    EXPECT_EQ(findings(e, "comment"), c.entryComments);
    EXPECT_EQ(findings(e, "warning"), c.entryWarnings);
    recordComments.insert(recordComments.end(), c.recordComments.begin(), c.recordComments.end());
    recordWarnings.insert(recordWarnings.end(), c.recordWarnings.begin(), c.recordWarnings.end());
  }
  // On the record, in the order of its list.
  EXPECT_EQ(findings(top, "comment"), recordComments);
  EXPECT_EQ(findings(top, "warning"), recordWarnings);
  EXPECT_THAT(findings(top, "error"), IsEmpty());
}

// "@loader_path" in the analysis is the folder of the file whose list holds the name; when
// the first dropped path leads to no file there is no executable folder at all.
TEST_P(ProblemAnalysis, PrefixesInTheAnalysis) {
  const fs::path hop = dylib("libhop.dylib", "@loader_path/libhop.dylib");
  const fs::path one = dylib("libone.dylib", "@loader_path/one/libone.dylib", {hop});
  const fs::path two = dylib("libtwo.dylib", "@loader_path/two/libtwo.dylib", {hop});
  const fs::path exeLib = dylib("libexe.dylib", "@executable_path/libexe.dylib");
  const fs::path app = place(executable("app", {one, two, exeLib}), "sub/app");
  place(one, "sub/one/libone.dylib");
  const fs::path placedTwo = place(two, "sub/two/libtwo.dylib");
  const fs::path placedHop = place(hop, "sub/two/libhop.dylib");  // beside libtwo only
  place(exeLib, "sub/libexe.dylib");
  const fs::path absent = dir_ / "absent-app";

  for (const bool firstIsAbsent : {false, true}) {
    SCOPED_TRACE(firstIsAbsent);
    const InfoDictionaryRef result = firstIsAbsent ? inspect({absent, app}) : inspect({app});
    const InfoDictionaryRef top = record(result, app);
    ASSERT_TRUE(top);
    // The walk takes libtwo first (the last listed), so it finds libhop beside libtwo.
    EXPECT_TRUE(result->contains(placedHop.string()));
    EXPECT_THAT(findings(entry(record(result, placedTwo), "@loader_path/libhop.dylib"), "error"), IsEmpty());
    EXPECT_THAT(findings(entry(record(result, dir_ / "sub/one/libone.dylib"), "@loader_path/libhop.dylib"), "error"),
                ElementsAre("Is not at its intended place @loader_path/libhop.dylib"));
    const InfoDictionaryRef exeEntry = entry(top, "@executable_path/libexe.dylib");
    if (firstIsAbsent) {
      EXPECT_THAT(findings(exeEntry, "error"),
                  ElementsAre("@executable_path can not be determined",
                              "Is not at its intended place @executable_path/libexe.dylib"));
      EXPECT_THAT(findings(top, "error"), ElementsAre("@executable_path/libexe.dylib is not at its intended place"));
      EXPECT_THAT(findings(record(result, absent), "error"), ElementsAre("no such file or folder " + absent.string()));
    } else {
      EXPECT_THAT(findings(exeEntry, "error"), IsEmpty());
      EXPECT_THAT(findings(top, "error"), IsEmpty());
    }
  }
}

// A file that no slice lets a 64-bit process load is said to be so, PowerPC in its own words;
// one 64-bit slice is enough to be left alone.
TEST_P(ProblemAnalysis, FilesWithoutA64BitSlice) {
  using obrelle::testing::MachOBytes;
  constexpr std::uint32_t kI386 = 7, kX86_64 = 0x01000007, kPpc = 18, kPpc64 = 0x01000012;
  constexpr std::uint32_t kObject = 1;  // thin makes MH_EXECUTE files unless told
  const auto thin = [](std::uint32_t cputype, std::uint32_t cpusubtype, std::uint32_t filetype = 2) {
    const bool is64 = (cputype & 0x01000000) != 0;
    const bool big = (cputype & ~0x01000000u) == kPpc;
    return MachOBytes(is64, big, cputype, cpusubtype, filetype).bytes();
  };
  const std::string thirtyTwo = "32-bit only: macOS 10.15 and later do not run it";
  const std::string powerPC = "PowerPC only: Mac OS X 10.7 and later do not run it";
  const struct {
    const char* name;
    obrelle::testing::Bytes bytes;
    std::string warning;  // none when empty
  } cases[] = {
      {"i386", thin(kI386, 3), thirtyTwo},
      {"ppc", thin(kPpc, 0), powerPC},
      {"x86_64", thin(kX86_64, 3), ""},
      {"i386-x86_64", obrelle::testing::universalBytes({{kI386, 3, thin(kI386, 3)}, {kX86_64, 3, thin(kX86_64, 3)}}),
       ""},
      {"i386-ppc", obrelle::testing::universalBytes({{kI386, 3, thin(kI386, 3)}, {kPpc, 0, thin(kPpc, 0)}}), thirtyTwo},
      {"ppc-ppc64", obrelle::testing::universalBytes({{kPpc, 0, thin(kPpc, 0)}, {kPpc64, 0, thin(kPpc64, 0)}}),
       powerPC},
      // An object file is linked, never loaded: what runs it is the program it goes into.
      {"i386.o", thin(kI386, 3, kObject), ""},
      {"ppc.o", thin(kPpc, 0, kObject), ""},
  };
  std::vector<fs::path> paths;
  for (const auto& c : cases) {
    paths.push_back(dir_ / c.name);
    obrelle::testing::writeBytes(paths.back(), c.bytes);
    fs::permissions(paths.back(), static_cast<fs::perms>(0755));
  }

  const InfoDictionaryRef result = inspect(paths);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const InfoDictionaryRef own = record(result, paths[i]);
    ASSERT_TRUE(own && own->contains("header")) << (own ? own->description() : "no record");
    if (cases[i].warning.empty()) {
      EXPECT_THAT(findings(own, "warning"), IsEmpty());
    } else {
      EXPECT_THAT(findings(own, "warning"), ElementsAre(cases[i].warning));
      EXPECT_THAT(own->stringsForKey("warningCodes"), ElementsAre(code::k32BitOnly));
    }
  }
}

// A build folder's object files are linked into programs, never loaded: the checks of what
// the loader runs leave them alone, however old their processor or open their imports.
TEST_P(ProblemAnalysis, ObjectFilesAreNotJudgedAsLoadedCode) {
  FixtureRecipe recipe;
  recipe.name = "uses-f.o";
  recipe.kind = FixtureKind::Object;
  recipe.target = "i386-apple-macos10.13";
  recipe.source = "extern int f(void);\nint g(void) { return f(); }\n";
  const fs::path object = place(buildFixture(recipe), "uses-f.o");

  const InfoDictionaryRef result = inspect({object});

  const InfoDictionaryRef own = record(result, object);
  ASSERT_TRUE(own && own->contains("header")) << (own ? own->description() : "no record");
  EXPECT_THAT(allFindings(result), IsEmpty());
}

// A library command that leads to an executable or a bundle: the loader refuses both.
TEST_P(ProblemAnalysis, AnExecutableOrABundleInTheLibrarysPlaceIsNoDylib) {
  const fs::path plug = dylib("libplug.dylib", "@loader_path/libplug.dylib");
  const fs::path tool = dylib("libtool.dylib", "@loader_path/libtool.dylib");
  const fs::path fine = dylib("libfine.dylib", "@loader_path/libfine.dylib");
  const fs::path app = place(executable("app", {plug, tool, fine}), "app");
  FixtureRecipe bundle;
  bundle.name = "plug.bundle";
  bundle.kind = FixtureKind::Bundle;
  bundle.source = "int plug(void) { return 0; }\n";
  place(buildFixture(bundle), "libplug.dylib");
  place(executable("tool", {obrelle::testing::stubLibSystem()}), "libtool.dylib");
  place(fine, "libfine.dylib");

  const InfoDictionaryRef result = inspect({app});

  EXPECT_THAT(findings(record(result, app), "error"),
              ElementsAre("libplug.dylib is not a dynamic library: a bundle",
                          "libtool.dylib is not a dynamic library: an executable"));
  EXPECT_THAT(findings(entry(record(result, app), "@loader_path/libplug.dylib"), "error"),
              ElementsAre("not a dynamic library: a bundle"));
  EXPECT_THAT(findings(entry(record(result, app), "@loader_path/libtool.dylib"), "error"),
              ElementsAre("not a dynamic library: an executable"));
  EXPECT_THAT(findings(entry(record(result, app), "@loader_path/libfine.dylib"), "error"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tools, ProblemAnalysis, ::testing::Values(Tool::InProcess, Tool::Ours, Tool::Reference),
                         toolName);

}  // namespace
}  // namespace obrelle::endtoend
