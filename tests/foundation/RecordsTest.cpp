/*
 * Checks how findings are stored in an InfoDictionary and read back: adding one writes its text
 * under the key of its severity and its code under a matching "Codes" key, and reading joins the
 * two again. The key names, the ranking of severities and the spelling of the codes are pinned
 * too, since readers and ignore lists depend on them. The last test builds one result dictionary
 * and runs the walk, the counts and the worst-severity lookup over it, so the three can be
 * compared.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/Records.h"

namespace obrelle {
namespace {

TEST(Records, AFindingAndItsCodeShareOneShape) {
  InfoDictionary item;
  addFinding(item, Severity::Warning, code::kPermissions, "file permissions 644");
  // One finding: plain strings, as readers of the records have always seen them.
  EXPECT_EQ(*item.stringForKey("warning"), "file permissions 644");
  EXPECT_EQ(*item.stringForKey("warningCodes"), "permissions");

  // A second warning turns both plain strings into arrays. They must grow in step, because index 1
  // of each has to describe the same finding.
  addFinding(item, Severity::Warning, code::kOldLibrary, "library is old");
  addFinding(item, Severity::Error, code::kIdentity, "library not at it's intended place /x");
  EXPECT_EQ(*item.arrayForKey("warning"), (InfoArray{"file permissions 644", "library is old"}));
  EXPECT_EQ(*item.arrayForKey("warningCodes"), (InfoArray{"permissions", "old-library"}));

  const std::vector<Finding> warnings = findingsOf(item, Severity::Warning);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1].text, "library is old");
  EXPECT_EQ(warnings[1].code, "old-library");
  // The only error is still held as a plain string, so findingsOf has to read that shape as well
  // as arrays.
  EXPECT_EQ(findingsOf(item, Severity::Error).at(0).code, "identity");
  EXPECT_TRUE(findingsOf(item, Severity::Comment).empty());
  EXPECT_EQ(severityOfItem(item), Severity::Error);
}

TEST(Records, SeveritiesByKeyWorstFirst) {
  ASSERT_EQ(std::size(kFindingSeverities), 3u);
  EXPECT_EQ(std::string(severityKey(kFindingSeverities[0])), "error");
  EXPECT_EQ(std::string(severityKey(kFindingSeverities[1])), "warning");
  EXPECT_EQ(std::string(severityKey(kFindingSeverities[2])), "comment");
  for (Severity severity : kFindingSeverities) EXPECT_EQ(severityForKey(severityKey(severity)), severity);
  // Only the exact key counts: another case, a plural, the key that holds the codes and an
  // unrelated key all give None.
  for (const char* other : {"", "Error", "errors", "errorCodes", "path"})
    EXPECT_EQ(severityForKey(other), Severity::None);
  EXPECT_LT(Severity::None, Severity::Comment);
  EXPECT_LT(Severity::Warning, Severity::Error);
}

TEST(Records, CodesAreDistinctKebabCaseNames) {
  std::set<std::string> seen;
  for (const char* c : code::kAll) {
    const std::string name = c;
    // insert reports false in second for a name already in the set, so two codes with the same
    // text fail here.
    EXPECT_TRUE(seen.insert(name).second) << name;
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos) << name;
    EXPECT_NE(name.front(), '-') << name;
    EXPECT_NE(name.back(), '-') << name;
    EXPECT_EQ(name.find("--"), std::string::npos) << name;
  }
  // Names users already write in their ignore lists.
  EXPECT_TRUE(seen.count("identity"));
  EXPECT_TRUE(seen.count("permissions"));
}

TEST(Records, OneWalkOverEveryRecordAndEntryCountsAndJudgesThem) {
  auto entryWith = [](Severity severity, const char* text) {
    auto entry = InfoDictionary::make();
    entry->setObject("libx", "path");
    addFinding(*entry, severity, code::kVersionDiffers, text);
    return entry;
  };
  auto first = InfoDictionary::make();
  addFinding(*first, Severity::Comment, code::kVersionDiffers, "c1");
  auto libraries = InfoArray::make();
  libraries->append(entryWith(Severity::Warning, "w1"));
  // A string among the entries must be passed over without ending the walk; the entry after it
  // still has to be reached.
  libraries->append(InfoValue("not an entry"));
  libraries->append(entryWith(Severity::Comment, "c2"));
  first->setObject(libraries, "libraries");
  auto second = InfoDictionary::make();
  addFinding(*second, Severity::Error, code::kNotMachO, "e1");
  addFinding(*second, Severity::Error, code::kNotMachO, "e2");
  InfoDictionary result;
  result.setObject(first, "/a");
  result.setObject(second, "/b");
  result.setObject("not a record", "/c");

  std::vector<std::string> visited;
  // The entry pointer is null on the visit for the record itself and set on visits for its
  // entries, which come under the record's key.
  forEachRecordAndEntry(result, [&](const std::string& key, const InfoDictionary&, const InfoDictionary* entry) {
    visited.push_back(key + (entry ? " entry" : ""));
  });
  EXPECT_EQ(visited, (std::vector<std::string>{"/a", "/a entry", "/a entry", "/b"}));

  // Files counts records, not entries: "/a" and "/b" give 2. The comments are c1 on the record and
  // c2 on one of its entries.
  const FindingCounts counts = countFindings(result);
  EXPECT_EQ(counts.files, 2u);
  EXPECT_EQ(counts.errors, 2u);
  EXPECT_EQ(counts.warnings, 1u);
  EXPECT_EQ(counts.comments, 2u);
  EXPECT_EQ(worstSeverityOf(result), Severity::Error);
  // With "/b" gone, the worst finding left is w1, which sits in an entry; the record "/a" itself
  // has only a comment.
  result.removeObjectForKey("/b");
  EXPECT_EQ(worstSeverityOf(result), Severity::Warning);
  EXPECT_EQ(worstSeverityOf(InfoDictionary()), Severity::None);
}

}  // namespace
}  // namespace obrelle
