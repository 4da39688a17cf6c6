#include "analysis/FindingIgnores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/FileTree.h"
#include "foundation/Records.h"

namespace obrelle {
namespace {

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
    const IgnoreRules parsed = ignoreRulesFromText(std::string("permissions ") + c.glob, "/p");
    ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front();
    ASSERT_EQ(parsed.rules.size(), 1u);
    EXPECT_EQ(ignoreRuleMatches(parsed.rules[0], "permissions", c.path), c.matches);
    EXPECT_FALSE(ignoreRuleMatches(parsed.rules[0], "identity", c.path));
  }
}

TEST(FindingIgnores, FilesAndArgumentsAreParsedWithClearErrors) {
  const IgnoreRules file = ignoreRulesFromText(
      "# accepted on purpose\n\n  identity   *.node  \npermissions lib dir/my lib.dylib\nno-such-code x\n", "/p");
  ASSERT_EQ(file.rules.size(), 2u);
  EXPECT_EQ(file.rules[0].code, "identity");
  EXPECT_EQ(file.rules[0].glob, "*.node");
  EXPECT_EQ(file.rules[1].glob, "/p/lib dir/my lib.dylib");
  ASSERT_EQ(file.errors.size(), 1u);
  EXPECT_EQ(file.errors[0].rfind("line 5: unknown code 'no-such-code'", 0), 0u) << file.errors[0];

  EXPECT_EQ(ignoreRuleFromArgument("permissions", "/w").rules.at(0).glob, "");
  EXPECT_EQ(ignoreRuleFromArgument("identity:build/*.node", "/w").rules.at(0).glob, "/w/build/*.node");
  EXPECT_EQ(ignoreRuleFromArgument("Identity", "/w").errors.size(), 1u);
  EXPECT_EQ(ignoreRuleFromArgument(":x", "/w").errors.size(), 1u);
}

TEST(FindingIgnores, ReadingAFileThatIsNotThereIsNoError) {
  const std::string root = testing::scratchRoot("FindingIgnores.Files");
  EXPECT_TRUE(ignoreRulesFromFile(root + "/.obrelle-ignore").errors.empty());
  EXPECT_EQ(ignoreRulesFromFile(root).errors.size(), 1u);  // a folder
  testing::writeFile(root + "/sub/.obrelle-ignore", "identity ./a.node\n");
  const IgnoreRules rules = ignoreRulesFromFile(root + "/sub/.obrelle-ignore");
  ASSERT_EQ(rules.rules.size(), 1u);
  EXPECT_EQ(rules.rules[0].glob, root + "/sub/a.node");
}

TEST(FindingIgnores, LinesAreAddedToTheFileBesideTheProgram) {
  const std::string root = testing::scratchRoot("FindingIgnores.Append");
  const std::string file = ignoreFileBeside(root + "/Big.app");
  EXPECT_EQ(file, root + "/.obrelle-ignore");
  std::string why;
  ASSERT_TRUE(appendIgnoreLine(file, "identity ./a.node", &why)) << why;
  // A hand-written last line without its line break stays a line of its own.
  std::ofstream(file, std::ios::app) << "# by hand";
  ASSERT_TRUE(appendIgnoreLine(file, "permissions ./b.dylib", &why)) << why;
  const IgnoreRules rules = ignoreRulesFromFile(file);
  EXPECT_TRUE(rules.errors.empty());
  ASSERT_EQ(rules.rules.size(), 2u);
  EXPECT_EQ(rules.rules[1].glob, root + "/b.dylib");
  EXPECT_FALSE(appendIgnoreLine(root + "/no/such/folder/.obrelle-ignore", "identity", &why));
  EXPECT_NE(why.find("cannot write"), std::string::npos);
}

TEST(FindingIgnores, AcceptedFindingsMoveUnderIgnoredAndLeaveTheCounts) {
  InfoDictionary result;
  auto addon = InfoDictionary::make();
  addFinding(*addon, Severity::Error, code::kIdentity, "library not at it's intended place /Users/x");
  addFinding(*addon, Severity::Warning, code::kPermissions, "file permissions 644");
  addFinding(*addon, Severity::Warning, code::kOldLibrary, "library is old");
  auto entry = InfoDictionary::make();
  addFinding(*entry, Severity::Warning, code::kPermissions, "file permissions 600");
  auto libraries = InfoArray::make();
  libraries->append(entry);
  addon->setObject(libraries, key::kLibraries);
  result.setObject(addon, "/p/addon.node");
  auto other = InfoDictionary::make();
  addFinding(*other, Severity::Error, code::kIdentity, "library not at it's intended place /y");
  result.setObject(other, "/p/libother.dylib");

  const auto rules = ignoreRulesFromText("identity *.node\npermissions\n", "/p").rules;
  EXPECT_EQ(applyIgnoreRules(result, rules), 3u);

  EXPECT_EQ(addon->objectForKey(key::kError), nullptr);
  EXPECT_EQ(addon->objectForKey("errorCodes"), nullptr);
  // The finding that stays keeps the one-finding shape, with its code.
  EXPECT_EQ(*addon->stringForKey(key::kWarning), "library is old");
  EXPECT_EQ(*addon->stringForKey("warningCodes"), "old-library");
  const InfoArrayRef ignored = addon->arrayForKey(key::kIgnored);
  ASSERT_TRUE(ignored);
  ASSERT_EQ(ignored->size(), 2u);
  EXPECT_EQ(*ignored->at(0).dictionary()->stringForKey("severity"), "error");
  EXPECT_EQ(*ignored->at(0).dictionary()->stringForKey("code"), "identity");
  EXPECT_EQ(*ignored->at(1).dictionary()->stringForKey("text"), "file permissions 644");
  EXPECT_EQ(entry->arrayForKey(key::kIgnored)->size(), 1u);
  EXPECT_EQ(*other->stringForKey(key::kError), "library not at it's intended place /y");

  const FindingCounts counts = countFindings(result);
  EXPECT_EQ(counts.errors, 1u);
  EXPECT_EQ(counts.warnings, 1u);
  EXPECT_EQ(counts.ignored, 3u);
  EXPECT_EQ(worstSeverityOf(result), Severity::Error);
}

TEST(FindingIgnores, AWrittenLineAcceptsThatFileAlone) {
  struct Case {
    const char* path;
    const char* line;
  };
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
    const IgnoreRules back = ignoreRulesFromText(line + "\n", "/p");
    ASSERT_EQ(back.rules.size(), 1u);
    EXPECT_TRUE(ignoreRuleMatches(back.rules[0], "identity", c.path));
    EXPECT_FALSE(ignoreRuleMatches(back.rules[0], "identity", std::string(c.path) + "x"));
  }
  EXPECT_EQ(ignoreLineFor(code::kIdentity, "/p/a\nb", "/p"), "");
}

}  // namespace
}  // namespace obrelle
