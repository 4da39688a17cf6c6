#include "analysis/ProblemList.h"

#include <gtest/gtest.h>

namespace obrelle {
namespace {

InfoDictionaryRef item(std::initializer_list<std::pair<const char*, InfoValue>> values) {
  auto d = InfoDictionary::make();
  for (const auto& [k, v] : values) d->setObject(v, k);
  return d;
}

std::string rowOf(const Problem& p) {
  return std::string(severityKey(p.severity)) + " " + p.code + " " + p.subject + " @" + p.recordKey + "#" +
         std::to_string(p.entryIndex) + ": " + p.text;
}

// /x/App lists libgone, which is nowhere, and libold; libold lists libgone too. The walk wrote
// the missing library on both entries, on both loaders and on the name's own record.
InfoDictionaryRef walked() {
  const std::string gone = "@rpath/libgone.dylib";
  const std::string text = "file not at it's intended place @rpath/libgone.dylib";
  auto goneEntry = [&] {
    auto entry = item({{"path", gone}});
    addFinding(*entry, Severity::Error, code::kMissingLibrary, text);
    return entry;
  };
  auto oldEntry = item({{"path", "/x/libold.dylib"}, {"resolvedPath", "/x/libold.dylib"}});
  addFinding(*oldEntry, Severity::Warning, code::kVersionDiffers, "/x/libold.dylib: version 1.0.0 differs");
  auto appLibraries = InfoArray::make();
  appLibraries->append(oldEntry);
  appLibraries->append(goneEntry());
  auto app = item({{"path", "/x/App"}, {"libraries", appLibraries}});
  addFinding(*app, Severity::Error, code::kMissingLibrary, text);
  addFinding(*app, Severity::Comment, code::kUnsigned, "no code signature");
  auto ignored = InfoArray::make();
  ignored->append(item({{"severity", "error"}, {"code", "identity"}, {"text", "accepted"}}));
  app->setObject(ignored, "ignored");

  auto oldLibraries = InfoArray::make();
  oldLibraries->append(goneEntry());
  auto old = item({{"path", "/x/libold.dylib"}, {"libraries", oldLibraries}});
  addFinding(*old, Severity::Error, code::kMissingLibrary, text);
  addFinding(*old, Severity::Warning, code::kPermissions, "file permissions 644");
  auto missing = item({{"path", gone}});
  addFinding(*missing, Severity::Error, code::kMissingLibrary, text);

  auto result = InfoDictionary::make();
  result->setObject(app, "/x/App");
  result->setObject(old, "/x/libold.dylib");
  result->setObject(missing, gone);
  return result;
}

TEST(ProblemList, EachProblemOnceWhereItFirstStandsErrorsFirst) {
  std::vector<std::string> rows;
  for (const Problem& problem : problemsOf(*walked(), "/x/App")) rows.push_back(rowOf(problem));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "error missing-library @rpath/libgone.dylib @/x/App#1: file not at it's intended place "
                      "@rpath/libgone.dylib",
                      "warning version-differs /x/libold.dylib @/x/App#0: /x/libold.dylib: version 1.0.0 differs",
                      "warning permissions /x/libold.dylib @/x/libold.dylib#-1: file permissions 644",
                  }));
}

TEST(ProblemList, TheMainExecutableComesFirstWhateverItsKey) {
  const InfoDictionaryRef result = walked();
  // Without a main executable the records stand in key order.
  const std::vector<Problem> unordered = problemsOf(*result, "");
  ASSERT_FALSE(unordered.empty());
  EXPECT_EQ(unordered.front().recordKey, "/x/App");
  const std::vector<Problem> fromLibrary = problemsOf(*result, "/x/libold.dylib");
  ASSERT_FALSE(fromLibrary.empty());
  EXPECT_EQ(fromLibrary.front().recordKey, "/x/libold.dylib");
  EXPECT_TRUE(problemsOf(InfoDictionary(), "/x/App").empty());
}

}  // namespace
}  // namespace obrelle
