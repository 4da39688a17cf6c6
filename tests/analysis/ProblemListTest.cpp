/*
 * Checks how problemsOf turns the findings of a finished walk into one flat list of problems.
 * Hand-made files go through walkOf into a ShownWalk, and problemsOf takes that walk with the key
 * of the main executable. Repeated findings are merged, and comments, accepted findings and those
 * in a baseline are left out. Each problem is flattened to one string, so a failed comparison
 * shows all its fields together.
 */
#include "analysis/ProblemList.h"

#include <gtest/gtest.h>

#include "support/HandMadeWalk.h"

namespace obrelle {
namespace {

std::string rowOf(const Problem& p) {
  // The number after # is the place of the library in the file's list, from 0; a finding on the
  // file itself gives -1.
  return std::string(severityKey(p.severity)) + " " + p.code + " " + p.subject + " @" + p.recordKey + "#" +
         std::to_string(p.entryIndex) + ": " + p.text;
}

// /x/App lists libgone, which is nowhere, and libold; libold lists libgone too. The walk wrote
// the missing library on both libraries, on both loaders and on the name's own file. A rule
// accepted one of the App's errors, and a baseline holds one of libold's warnings.
ShownWalk walked() {
  const std::string gone = "@rpath/libgone.dylib";
  const std::string text = "file not at it's intended place @rpath/libgone.dylib";
  WalkedFile app =
      test::HandMadeFile("/x/App")
          .library("/x/libold.dylib", "/x/libold.dylib")
          .libraryFinding(Severity::Warning, code::kVersionDiffers, "/x/libold.dylib: version 1.0.0 differs")
          .library(gone)
          .libraryFinding(Severity::Error, code::kMissingLibrary, text)
          .finding(Severity::Error, code::kMissingLibrary, text)
          .finding(Severity::Comment, code::kUnsigned, "no code signature")
          .finding(Severity::Error, code::kIdentity, "accepted")
          .take();
  // The flag goes on whichever finding was added last, so the "accepted" one must stay at the end
  // of the chain.
  app.findings.back().ignored = true;
  WalkedFile old = test::HandMadeFile("/x/libold.dylib")
                       .library(gone)
                       .libraryFinding(Severity::Error, code::kMissingLibrary, text)
                       .finding(Severity::Error, code::kMissingLibrary, text)
                       .finding(Severity::Warning, code::kPermissions, "file permissions 644")
                       .finding(Severity::Warning, code::kOldLibrary, "known before")
                       .take();
  old.findings.back().inBaseline = true;
  WalkedFile missing = test::notFoundFile(gone);
  std::vector<WalkedFile> files;
  files.push_back(std::move(app));
  files.push_back(std::move(old));
  files.push_back(std::move(missing));
  return ShownWalk(test::walkOf(std::move(files)));
}

TEST(ProblemList, EachProblemOnceWhereItFirstStandsErrorsFirst) {
  std::vector<std::string> rows;
  for (const Problem& problem : problemsOf(walked(), "/x/App")) rows.push_back(rowOf(problem));
  // The error leads although it stands on entry 1 and the version warning on entry 0: severity
  // outranks position. Among the warnings, the main executable's comes before the library's.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "error missing-library @rpath/libgone.dylib @/x/App#1: file not at it's intended place "
                      "@rpath/libgone.dylib",
                      "warning version-differs /x/libold.dylib @/x/App#0: /x/libold.dylib: version 1.0.0 differs",
                      "warning permissions /x/libold.dylib @/x/libold.dylib#-1: file permissions 644",
                  }));
}

TEST(ProblemList, TheMainExecutableComesFirstWhateverItsKey) {
  const ShownWalk result = walked();
  // Without a main executable the files stand in key order.
  const std::vector<Problem> unordered = problemsOf(result, "");
  ASSERT_FALSE(unordered.empty());
  EXPECT_EQ(unordered.front().recordKey, "/x/App");
  // The missing library is on both loaders, so the file visited first owns the merged error: now
  // libold, not App.
  const std::vector<Problem> fromLibrary = problemsOf(result, "/x/libold.dylib");
  ASSERT_FALSE(fromLibrary.empty());
  EXPECT_EQ(fromLibrary.front().recordKey, "/x/libold.dylib");
  EXPECT_TRUE(problemsOf(ShownWalk(), "/x/App").empty());
}

// In an archive, a problem names the files as they are shown.
TEST(ProblemList, NamesAsShown) {
  std::vector<WalkedFile> files;
  files.push_back(test::HandMadeFile("/tmp/u/App")
                      .library("@rpath/libx.dylib")
                      .libraryFinding(Severity::Error, code::kMissingLibrary, "not at /tmp/u/lib/libx.dylib")
                      .take());
  const ShownWalk shown(test::walkOf(std::move(files)), [](const std::string& walked) {
    std::string text = walked;
    // Each pass searches from the start again, and the loop ends because "a.zip!" brings in no new
    // "/tmp/u". The 6 is the length of "/tmp/u".
    for (std::size_t at; (at = text.find("/tmp/u")) != std::string::npos;) text.replace(at, 6, "a.zip!");
    return text;
  });
  // The main executable is given by its shown key, not by its walked path /tmp/u/App.
  const std::vector<Problem> problems = problemsOf(shown, "a.zip!/App");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(rowOf(problems[0]), "error missing-library @rpath/libx.dylib @a.zip!/App#0: not at a.zip!/lib/libx.dylib");
}

}  // namespace
}  // namespace obrelle
