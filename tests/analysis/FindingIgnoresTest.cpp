/*
 * Checks the rules by which a user accepts findings: parsing them from text, files and arguments,
 * matching them by finding code and path glob, and marking the matching findings of a walk as
 * ignored. Other cases go the opposite way, from a path to the line that accepts it and the file
 * that line belongs in. Both directions must agree, since a written line is read back by the same
 * parser. Rules are resolved against a folder given at parsing, "/p" in most cases, so the
 * expected globs depend on it. The walks are built by hand, and only the cases about rule files
 * touch the disk.
 */
#include "analysis/FindingIgnores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "analysis/WalkResultDictionary.h"
#include "foundation/FileTree.h"
#include "foundation/Records.h"

namespace obrelle {
namespace {

// A walked file at path listing libraries (install name, and where each was found; empty:
// not found).
WalkedFile walkedFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& libraries) {
  auto record = std::make_shared<FileRecord>();
  record->path = path;
  record->kind = RecordKind::Inspected;
  record->libraries.emplace();
  // All entries are added before the loop below takes their addresses. A later push_back could
  // move them and leave those pointers dangling.
  for (const auto& [name, resolved] : libraries) record->libraries->push_back({name, "1.0.0", "1.0.0", {}});
  WalkedFile file;
  file.kind = LibraryKind::File;
  file.record = record;
  file.libraries.emplace();
  for (std::size_t i = 0; i < libraries.size(); ++i) {
    WalkedLibrary library;
    // This pointer shares ownership of the whole record while pointing at one entry inside it, so
    // the entry lives as long as the walked library does.
    library.entry = std::shared_ptr<const LibraryEntry>(record, &(*record->libraries)[i]);
    // A library not found keeps its default kind and has no resolved path, so rules can match it
    // only by its install name.
    if (!libraries[i].second.empty()) {
      library.kind = LibraryKind::File;
      library.foundBy = FoundBy{HowFound::Rpath, "@loader_path/lib"};
      library.resolved = std::make_shared<const std::string>(libraries[i].second);
    }
    file.libraries->push_back(std::move(library));
  }
  return file;
}

// A glob without a slash is held against the file name, one with a slash against the whole path,
// and an empty one accepts every path. So "*.node" takes "/p/build/Release/addon.node", while
// "./addon.node" becomes "/p/addon.node" and leaves "/p/sub/addon.node" alone.
TEST(FindingIgnores, GlobsMatchTheFileNameOrTheWholePath) {
  struct Case {
    const char* glob;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"", "/any/where/x.node", true},
      {"*.node", "/p/build/Release/addon.node", true},
      {"*.node", "/p/build/addon.node.dSYM", false},
      {"addon.node", "/p/a/addon.node", true},
      // Relative globs with a folder are taken from the rules' folder; "*" crosses "/".
      {"build/*", "/p/build/Release/addon.node", true},
      {"build/*", "/q/build/addon.node", false},
      {"./addon.node", "/p/addon.node", true},
      {"./addon.node", "/p/sub/addon.node", false},
      {"/abs/*/lib?.dylib", "/abs/x/y/libz.dylib", true},
      {"*/node_modules/*", "/p/node_modules/a/b.node", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.glob) + " on " + c.path);
    // For the empty glob this text is "permissions " with a trailing space, which must still parse
    // as a rule for the code alone.
    const IgnoreRules parsed = ignoreRulesFromText(std::string("permissions ") + c.glob, "/p");
    ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front();
    ASSERT_EQ(parsed.rules.size(), 1u);
    EXPECT_EQ(ignoreRuleMatches(parsed.rules[0], "permissions", c.path), c.matches);
    // The code has to match as well: the same path under another code is refused, even where the
    // glob fits.
    EXPECT_FALSE(ignoreRuleMatches(parsed.rules[0], "identity", c.path));
  }
}

TEST(FindingIgnores, FilesAndArgumentsAreParsedWithClearErrors) {
  const IgnoreRules file = ignoreRulesFromText(
      "# accepted on purpose\n\n  identity   *.node  \npermissions lib dir/my lib.dylib\nno-such-code x\n", "/p");
  ASSERT_EQ(file.rules.size(), 2u);
  EXPECT_EQ(file.rules[0].code, "identity");
  EXPECT_EQ(file.rules[0].glob, "*.node");
  // The slash makes this glob relative to the rules' folder, hence the "/p/" in front, while
  // "*.node" above stays as written.
  EXPECT_EQ(file.rules[1].glob, "/p/lib dir/my lib.dylib");
  ASSERT_EQ(file.errors.size(), 1u);
  // rfind with position 0 tests only the start of the text, so the wording after the code is left
  // open.
  EXPECT_EQ(file.errors[0].rfind("line 5: unknown code 'no-such-code'", 0), 0u) << file.errors[0];

  // An argument is a code, or a code and a glob joined by a colon. Without a glob the rule holds
  // for every path.
  EXPECT_EQ(ignoreRuleFromArgument("permissions", "/w").rules.at(0).glob, "");
  EXPECT_EQ(ignoreRuleFromArgument("identity:build/*.node", "/w").rules.at(0).glob, "/w/build/*.node");
  // Codes are compared with their case, and an empty code before the colon is an error as well.
  EXPECT_EQ(ignoreRuleFromArgument("Identity", "/w").errors.size(), 1u);
  EXPECT_EQ(ignoreRuleFromArgument(":x", "/w").errors.size(), 1u);
}

TEST(FindingIgnores, ReadingAFileThatIsNotThereIsNoError) {
  const std::string root = testing::scratchRoot("FindingIgnores.Files");
  EXPECT_TRUE(ignoreRulesFromFile(root + "/.obrelle-ignore").errors.empty());
  // Outside data is read within a bound: a huge file is an error, not a long wait for memory.
  testing::writeFile(root + "/huge/.obrelle-ignore", std::string((1 << 20) + 1, '#'));
  // The file is 1,048,577 bytes, one over the limit, and all of it is "#". Read as rules it would
  // be a single comment line, so the error can come only from its size.
  const IgnoreRules huge = ignoreRulesFromFile(root + "/huge/.obrelle-ignore");
  ASSERT_EQ(huge.errors.size(), 1u);
  EXPECT_NE(huge.errors[0].find("is larger than 1 MiB"), std::string::npos) << huge.errors[0];
  testing::writeFile(root + "/sub/.obrelle-ignore", "identity ./a.node\n");
  const IgnoreRules rules = ignoreRulesFromFile(root + "/sub/.obrelle-ignore");
  ASSERT_EQ(rules.rules.size(), 1u);
  // "./" stands for the folder that holds the rules file, not the folder the process runs in.
  EXPECT_EQ(rules.rules[0].glob, root + "/sub/a.node");
}

TEST(FindingIgnores, LinesAreAddedToTheFileBesideTheProgram) {
  const std::string root = testing::scratchRoot("FindingIgnores.Append");
  // Only the path of Big.app is used; the case never creates the bundle.
  const std::string file = ignoreFileBeside(root + "/Big.app");
  EXPECT_EQ(file, root + "/.obrelle-ignore");
  std::string why;
  // The file does not exist yet, so the first append also creates it.
  ASSERT_TRUE(appendIgnoreLine(file, "identity ./a.node", &why)) << why;
  // A hand-written last line without its line break stays a line of its own.
  std::ofstream(file, std::ios::app) << "# by hand";
  // Were the text simply joined on, the file would end in "# by handpermissions ./b.dylib", one
  // comment, and the rule would be lost without any error. The count of two rules below catches
  // that.
  ASSERT_TRUE(appendIgnoreLine(file, "permissions ./b.dylib", &why)) << why;
  const IgnoreRules rules = ignoreRulesFromFile(file);
  EXPECT_TRUE(rules.errors.empty());
  ASSERT_EQ(rules.rules.size(), 2u);
  EXPECT_EQ(rules.rules[1].glob, root + "/b.dylib");
  // A missing folder is not created: the append fails and says why.
  EXPECT_FALSE(appendIgnoreLine(root + "/no/such/folder/.obrelle-ignore", "identity", &why));
  EXPECT_NE(why.find("cannot write"), std::string::npos);
}

// Five findings go in: three on the addon, one on its library entry and one on libother.dylib. The
// rules set three aside, and the rest of the case follows both groups into the result dictionary
// and the counts.
TEST(FindingIgnores, AcceptedFindingsMoveUnderIgnoredAndLeaveTheCounts) {
  WalkResult walk;
  WalkedFile& addon = walk["/p/addon.node"] = walkedFile("/p/addon.node", {{"@rpath/libz.dylib", ""}});
  addon.addFinding(Severity::Warning, code::kPermissions, "file permissions 644");
  addon.addFinding(Severity::Error, code::kIdentity, "library not at it's intended place /Users/x");
  addon.addFinding(Severity::Warning, code::kOldLibrary, "library is old");
  addFinding((*addon.libraries)[0].findings, Severity::Warning, code::kPermissions, "file permissions 600");
  walk["/p/libother.dylib"] = walkedFile("/p/libother.dylib", {});
  walk["/p/libother.dylib"].addFinding(Severity::Error, code::kIdentity, "library not at it's intended place /y");

  const auto rules = ignoreRulesFromText("identity *.node\npermissions\n", "/p").rules;
  // "identity *.node" takes the addon's error, and the bare "permissions" takes the warnings 644
  // and 600, the second of them on the library entry. The addon's old library and libother.dylib's
  // identity error remain.
  EXPECT_EQ(applyIgnoreRules(walk, rules), 3u);

  const InfoDictionaryRef result = walkResultDictionary(walk);
  const InfoDictionaryRef shownAddon = result->dictionaryForKey("/p/addon.node");
  // With its only error set aside, the record has no error key at all, rather than an empty list,
  // and the matching codes key goes with it.
  EXPECT_EQ(shownAddon->objectForKey(key::kError), nullptr);
  EXPECT_EQ(shownAddon->objectForKey("errorCodes"), nullptr);
  // The finding that stays keeps the one-finding shape, with its code.
  EXPECT_EQ(*shownAddon->stringForKey(key::kWarning), "library is old");
  EXPECT_EQ(*shownAddon->stringForKey("warningCodes"), "old-library");
  // Worst first, as they are shown.
  const InfoArrayRef ignored = shownAddon->arrayForKey(key::kIgnored);
  ASSERT_TRUE(ignored);
  ASSERT_EQ(ignored->size(), 2u);
  // The identity error was added after the permissions warning, so this order comes from the
  // severity and not from the order of adding.
  EXPECT_EQ(*ignored->at(0).dictionary()->stringForKey("severity"), "error");
  EXPECT_EQ(*ignored->at(0).dictionary()->stringForKey("code"), "identity");
  EXPECT_EQ(*ignored->at(1).dictionary()->stringForKey("text"), "file permissions 644");
  // The entry keeps its own ignored list; its finding is not among the two of the file's record.
  EXPECT_EQ(shownAddon->arrayForKey(key::kLibraries)->at(0).dictionary()->arrayForKey(key::kIgnored)->size(), 1u);
  // The same code stays an error here, because "libother.dylib" does not fit "*.node".
  EXPECT_EQ(*result->dictionaryForKey("/p/libother.dylib")->stringForKey(key::kError),
            "library not at it's intended place /y");

  const FindingCounts counts = countFindings(*result);
  // The error left is libother.dylib's and the warning is the addon's old library. The three
  // ignored ones include the finding on the library entry.
  EXPECT_EQ(counts.errors, 1u);
  EXPECT_EQ(counts.warnings, 1u);
  EXPECT_EQ(counts.ignored, 3u);
  // An ignored error does not count towards the worst severity; libother.dylib's remaining error
  // is what decides it.
  EXPECT_EQ(worstSeverityOf(*result), Severity::Error);
  // Applied again, the rules find nothing more to set aside.
  EXPECT_EQ(applyIgnoreRules(walk, rules), 0u);
}

TEST(FindingIgnores, AWrittenLineAcceptsThatFileAlone) {
  struct Case {
    const char* path;
    const char* line;
  };
  // A file directly in the rules' folder is written with "./", since a bare "addon.node" would
  // accept that name in every folder. Deeper files get a relative path, and files outside the
  // folder keep the full one. Wildcard characters are escaped so that they stand for themselves,
  // and a last space is put in brackets because the parser trims the end of a line.
  const Case cases[] = {
      {"/p/addon.node", "identity ./addon.node"},
      {"/p/build/Release/a*b?.node", "identity build/Release/a\\*b\\?.node"},
      {"/elsewhere/lib[1].dylib", "identity /elsewhere/lib\\[1].dylib"},
      {"/p/ends with space ", "identity ./ends with space[ ]"},
      {"@rpath/libgone.dylib", "identity @rpath/libgone.dylib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string line = ignoreLineFor(code::kIdentity, c.path, "/p");
    EXPECT_EQ(line, c.line);
    // The line is read back with the parser, so a change to the escaping on one side alone fails
    // here.
    const IgnoreRules back = ignoreRulesFromText(line + "\n", "/p");
    ASSERT_EQ(back.rules.size(), 1u);
    EXPECT_TRUE(ignoreRuleMatches(back.rules[0], "identity", c.path));
    // One more character on the path must break the match, which shows that no wildcard was left
    // active at the end.
    EXPECT_FALSE(ignoreRuleMatches(back.rules[0], "identity", std::string(c.path) + "x"));
  }
  EXPECT_EQ(ignoreLineFor(code::kIdentity, "/p/a\nb", "/p"), "");
}

// A name with a control character could end the rule's line and start one of its own, or hide
// what the line says: no line is written for it.
TEST(FindingIgnores, NoLineNamesAPathWithAControlCharacter) {
  for (const char* path : {"/p/a\nidentity", "/p/a\rb", "/p/a\tb", "/p/a\x1b[2Jb", "/p/a\x7f", "@rpath/lib\n.dylib"}) {
    SCOPED_TRACE(path);
    // The empty string is the refusal, so a caller can tell that there is no line to append.
    EXPECT_EQ(ignoreLineFor(code::kIdentity, path, "/p"), "");
  }
}

// Writing inside a bundle adds a file to what its signature sealed: the file goes beside the
// outermost bundle instead, for a program inside it as for the bundle itself.
TEST(FindingIgnores, TheIgnoreFileOfAProgramInABundleIsBesideTheBundle) {
  // The layout nests bundles: Demo.app holds a framework and an app extension, each with a program
  // inside. Stopping at the nearest bundle would put the ignore file inside Demo.app.
  const std::string root = testing::scratchRoot("FindingIgnores.Bundles");
  const std::string app = root + "/dist/Demo.app";
  testing::writeFile(app + "/Contents/Info.plist", testing::infoPlistXml("Demo"));
  testing::writeExecutable(app + "/Contents/MacOS/Demo");
  testing::writeExecutable(app + "/Contents/Frameworks/Kit.framework/Versions/A/Kit");
  testing::writeExecutable(app + "/Contents/PlugIns/Share.appex/Contents/MacOS/Share");
  // A bundle by its contents alone, whatever its name.
  testing::writeFile(root + "/Tool/Contents/Info.plist", testing::infoPlistXml("tool"));
  testing::writeExecutable(root + "/Tool/Contents/MacOS/tool");
  testing::writeExecutable(root + "/bin/tool");
  // Everything in Demo.app maps to "dist", the folder that holds the app. The plain program in
  // "bin" has no bundle around it, so its file goes in its own folder.
  const struct {
    std::string path;
    std::string file;
  } cases[] = {
      {app, root + "/dist/.obrelle-ignore"},
      {app + "/Contents/MacOS/Demo", root + "/dist/.obrelle-ignore"},
      {app + "/Contents/Frameworks/Kit.framework/Versions/A/Kit", root + "/dist/.obrelle-ignore"},
      {app + "/Contents/PlugIns/Share.appex/Contents/MacOS/Share", root + "/dist/.obrelle-ignore"},
      {root + "/Tool/Contents/MacOS/tool", root + "/.obrelle-ignore"},
      {root + "/bin/tool", root + "/bin/.obrelle-ignore"},
  };
  for (const auto& c : cases) EXPECT_EQ(ignoreFileBeside(c.path), c.file) << c.path;
}

// A rule is matched against what a finding is about: a library entry's findings and the
// loader's repeats of them are about the library (where it was found, else its install name),
// so one rule accepts every copy of one problem, and a rule on the loader none of them.
TEST(FindingIgnores, RulesMatchWhatAFindingIsAbout) {
  // Each rule gets a newly built walk, because applying rules marks findings in place and one
  // rule's marks would show up in the next one's result.
  auto makeResult = [&] {
    WalkResult walk;
    WalkedFile& app = walk["/p/app"] = walkedFile("/p/app", {{"@rpath/libfoo.dylib", ""},
                                                             {"@rpath/libbar.dylib", ""},
                                                             {"@rpath/libsig.dylib", "/p/lib/libsig.dylib"},
                                                             {"@rpath/libother.dylib", "/p/lib/libother.dylib"}});
    std::vector<WalkedLibrary>& libraries = *app.libraries;
    // Each of the two missing libraries has its problem recorded three times: on the library
    // entry, on the loader, and on a record of its own keyed by the install name.
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string name = libraries[i].installName();
      addFinding(libraries[i].findings, Severity::Error, code::kMissingLibrary, "Is not at its intended place " + name);
      app.addFinding(Severity::Error, code::kMissingLibrary, name + " is not at its intended place");
      walk[name].name = name;
      walk[name].addFinding(Severity::Error, code::kMissingLibrary, "file not at it's intended place " + name);
    }
    addFinding(libraries[2].findings, Severity::Error, code::kLibraryValidation, "signed by another team");
    addFinding(libraries[2].findings, Severity::Comment, code::kVersionDiffers, "actual version:2.0.0");
    // This has the same code and text as the finding on libsig.dylib, so a rule that names
    // libsig.dylib has to leave it alone by its path.
    addFinding(libraries[3].findings, Severity::Error, code::kLibraryValidation, "signed by another team");
    // This finding sits on the loader but is about libsig.dylib, and it names the library by file
    // name only.
    app.addFinding(Severity::Comment, code::kVersionDiffers, "x86_64: libsig.dylib version:1.0.0 actual:2.0.0");
    // The one finding that is about the loader itself, and so the only one that "./app" can
    // accept.
    app.addFinding(Severity::Warning, code::kPermissions, "file permissions 700");
    walk["/p/lib/libsig.dylib"] = walkedFile("/p/lib/libsig.dylib", {});
    walk["/p/lib/libsig.dylib"].addFinding(Severity::Error, code::kLibraryValidation, "signed by another team");
    return walk;
  };
  // What each rule accepts, as "record key: code" for a file's finding and
  // "record key > install name: code" for a library's.
  auto acceptedBy = [&](const std::string& rule) {
    WalkResult walk = makeResult();
    const IgnoreRules parsed = ignoreRulesFromText(rule, "/p");
    EXPECT_TRUE(parsed.errors.empty());
    applyIgnoreRules(walk, parsed.rules);
    std::vector<std::string> accepted;
    // The expected lists depend on this order: records as the walk yields them, and within a
    // record the file's findings before those of its libraries.
    for (const auto& [key, file] : walk) {
      for (const Finding& finding : file.findings)
        if (finding.ignored) accepted.push_back(key + ": " + finding.code);
      // The records made for the missing libraries were given no list of libraries, so it is
      // checked before use.
      if (file.libraries)
        for (const WalkedLibrary& library : *file.libraries)
          for (const Finding& finding : library.findings)
            if (finding.ignored) accepted.push_back(key + " > " + library.installName() + ": " + finding.code);
    }
    return accepted;
  };
  using Texts = std::vector<std::string>;
  // The library was not found, so the glob is held against "@rpath/libfoo.dylib", where "*" covers
  // "@rpath". All three copies are accepted, and libbar.dylib's stay.
  EXPECT_EQ(acceptedBy("missing-library */libfoo*"),
            (Texts{"/p/app: missing-library", "/p/app > @rpath/libfoo.dylib: missing-library",
                   "@rpath/libfoo.dylib: missing-library"}));
  // A bare name fits the last part of an install name too, again for all three copies.
  EXPECT_EQ(acceptedBy("missing-library libbar.dylib").size(), 3u);
  // A library that was found is matched by the path it was found at, not by "@rpath/libsig.dylib".
  // The equal finding on libother.dylib is not in the list.
  EXPECT_EQ(acceptedBy("library-validation /p/lib/libsig.dylib"),
            (Texts{"/p/app > @rpath/libsig.dylib: library-validation", "/p/lib/libsig.dylib: library-validation"}));
  // "./lib/libsig.dylib" becomes "/p/lib/libsig.dylib", which reaches both the entry's finding and
  // the loader's differently worded one.
  EXPECT_EQ(acceptedBy("version-differs ./lib/libsig.dylib"),
            (Texts{"/p/app: version-differs", "/p/app > @rpath/libsig.dylib: version-differs"}));
  // The loader's own path covers its own findings only.
  EXPECT_EQ(acceptedBy("library-validation ./app"), Texts{});
  // The loader carries two findings with this code, but they are about the missing libraries, so
  // its own path accepts neither.
  EXPECT_EQ(acceptedBy("missing-library ./app"), Texts{});
  EXPECT_EQ(acceptedBy("permissions ./app"), Texts{"/p/app: permissions"});
}

}  // namespace
}  // namespace obrelle
