// The one conversion from what a walk found to the dictionary the reports and the window read.
#include "analysis/WalkResultDictionary.h"

#include <gtest/gtest.h>

namespace obrelle {
namespace {

// The single pair comes back as the key "cmd" in the library's own dictionary, beside path and
// version, not in a nested one.
LoadCommandFields fields(const char* command) {
  return LoadCommandFields(std::vector<std::pair<std::string, std::string>>{{"cmd", command}});
}

// An application's file: one library found by an rpath, one found nowhere, a universal
// file's slice with its signature, symbols listed, and findings counted, ignored and held by
// a baseline, added in no particular order of severity.
WalkedFile exampleFile() {
  auto record = std::make_shared<FileRecord>();
  record->kind = RecordKind::Inspected;
  record->path = "/a/App";
  record->architectures = std::vector<std::string>{"x86_64", "arm64"};
  record->buildVersions = {{"macos", "11.0", "14.0"}};
  record->libraries =
      std::vector<LibraryEntry>{{"@rpath/libx.dylib", "2.0.0", "1.0.0", fields("LC_LOAD_DYLIB")},
                                {"@rpath/libgone.dylib", "1.0.0", "1.0.0", fields("LC_LOAD_WEAK_DYLIB")}};
  // This list is copied into file.findings below, so the error stands first there. It is also the
  // one error that still counts at the end, since the later "identity" error is marked ignored.
  record->findings = {{"from the listing", "slice-unreadable", Severity::Error}};

  WalkedFile file;
  file.kind = LibraryKind::File;
  file.record = record;
  file.findings = record->findings;
  file.libraries.emplace();
  // The aliasing constructor of shared_ptr points at one entry but shares ownership of the whole
  // record, so the entry stays valid after this function returns. The record's library list must
  // not grow from here on, because that could move the entries under these pointers.
  file.libraries->emplace_back(std::shared_ptr<const LibraryEntry>(record, &(*record->libraries)[0]));
  file.libraries->emplace_back(std::shared_ptr<const LibraryEntry>(record, &(*record->libraries)[1]));
  // Taken only after both entries are in the list, since adding another could move the elements
  // and leave this reference dangling.
  WalkedLibrary& found = (*file.libraries)[0];
  found.kind = LibraryKind::File;
  found.foundBy = FoundBy(HowFound::Rpath, "@loader_path/../lib");
  found.resolved = std::make_shared<const std::string>("/a/lib/libx.dylib");
  found.onlyArchitectures = std::vector<std::string>{"arm64"};
  addFinding(found.findings, Severity::Comment, "version-differs", "actual version:3.0.0");
  // Kind, way and resolved place keep their defaults here, which is what makes the test expect no
  // "foundBy" and no "resolvedPath" key for this library.
  WalkedLibrary& gone = (*file.libraries)[1];
  gone.triedPaths = {"/a/lib/libgone.dylib", "... and 2 more"};

  auto signature = std::make_shared<SignatureSummary>();
  signature->kind = SignatureKind::AdHoc;
  signature->summary = "ad hoc";
  signature->flags = 0x2;  // adhoc
  signature->pages = 3;
  signature->pagesDiffering = 0;
  // One summary serves both the file and its arm64 slice, so the test finds "ad hoc" under
  // signature.summary's counterpart inside the slice as well.
  file.signature = signature;
  file.slices = {{"arm64", {{"macos", "11.0", "14.0"}}, signature}};
  // The flag true becomes the presence of a "weak" key, and the last value the "architecture" key.
  // The import below has no architecture, so that key is left out of its dictionary.
  file.missingSymbols = {{"_gone", "@rpath/libx.dylib", true, "arm64"}};
  file.imports = std::vector<SymbolItem>{{"_used", "@rpath/libx.dylib", false, std::nullopt}};

  file.addFinding(Severity::Comment, "symbols-looked-up", "2 symbols are looked up");
  file.addFinding(Severity::Warning, "permissions", "file permissions 644");
  file.addFinding(Severity::Comment, "unsigned", "no code signature");
  // The flag belongs to the finding just added, which is the last in the list, so it has to be set
  // before the next one is added. This comment is ignored before the error below is, so an order
  // by severity differs from the order of adding.
  file.findings.back().ignored = true;
  file.addFinding(Severity::Error, "identity", "library not at it's intended place /x");
  file.findings.back().ignored = true;
  file.addFinding(Severity::Warning, "old-library", "library is old");
  file.findings.back().inBaseline = true;
  return file;
}

TEST(WalkResultDictionary, EveryFactUnderItsKey) {
  const InfoDictionaryRef d = walkedFileDictionary(exampleFile());
  EXPECT_EQ(*d->stringForKey("path"), "/a/App");
  EXPECT_EQ(d->stringsForKey("architectures"), (std::vector<std::string>{"x86_64", "arm64"}));
  // Counted findings under their severities, in the order found; the set-aside ones worst first.
  EXPECT_EQ(d->stringsForKey("error"), std::vector<std::string>{"from the listing"});
  // Two warnings were added, but "library is old" is held by the baseline, which leaves one. In
  // the same way "unsigned" is ignored, so "symbols-looked-up" is the only comment code left.
  EXPECT_EQ(*d->stringForKey("warning"), "file permissions 644");
  EXPECT_EQ(*d->stringForKey("commentCodes"), "symbols-looked-up");
  const InfoArrayRef ignored = d->arrayForKey("ignored");
  // An assertion, not an expectation: the test has to stop here if the array is absent or short,
  // before its elements are read.
  ASSERT_TRUE(ignored && ignored->size() == 2);
  EXPECT_EQ(*ignored->at(0).dictionary()->stringForKey("code"), "identity");
  EXPECT_EQ(*ignored->at(1).dictionary()->stringForKey("severity"), "comment");
  const InfoArrayRef baseline = d->arrayForKey("baseline");
  ASSERT_TRUE(baseline && baseline->size() == 1);
  EXPECT_EQ(*baseline->at(0).dictionary()->stringForKey("text"), "library is old");

  const InfoArrayRef libraries = d->arrayForKey("libraries");
  ASSERT_TRUE(libraries && libraries->size() == 2);
  const InfoDictionaryRef found = libraries->at(0).dictionary();
  EXPECT_EQ(*found->stringForKey("path"), "@rpath/libx.dylib");
  EXPECT_EQ(*found->stringForKey("version"), "2.0.0");
  EXPECT_EQ(*found->stringForKey("cmd"), "LC_LOAD_DYLIB");
  EXPECT_EQ(*found->stringForKey("foundBy"), "@rpath @loader_path/../lib");
  EXPECT_EQ(*found->stringForKey("resolvedPath"), "/a/lib/libx.dylib");
  // A library that was found has no such key at all, rather than an empty list.
  EXPECT_FALSE(found->contains("triedPaths"));
  EXPECT_EQ(found->stringsForKey("onlyArchitectures"), std::vector<std::string>{"arm64"});
  EXPECT_EQ(*found->stringForKey("comment"), "actual version:3.0.0");
  // A library found nowhere says where it was looked for, and has no place or way.
  const InfoDictionaryRef gone = libraries->at(1).dictionary();
  EXPECT_EQ(gone->stringsForKey("triedPaths"), (std::vector<std::string>{"/a/lib/libgone.dylib", "... and 2 more"}));
  EXPECT_FALSE(gone->contains("foundBy") || gone->contains("resolvedPath"));

  // The dots step into nested dictionaries. Slices are keyed by architecture, so
  // slices.arm64.minos below reaches the "11.0" of that slice's build version.
  EXPECT_EQ(*d->valueForKeyPath("signature.kind")->string(), "ad hoc");
  EXPECT_EQ(d->valueForKeyPath("signature.pages")->number()->asUnsigned(), 3u);
  EXPECT_EQ(*d->valueForKeyPath("signature.flags")->array(), (InfoArray{"adhoc"})) << "named from the number";
  EXPECT_EQ(*d->valueForKeyPath("slices.arm64.signature.summary")->string(), "ad hoc");
  EXPECT_EQ(*d->valueForKeyPath("slices.arm64.minos")->string(), "11.0");
  const InfoArrayRef missing = d->arrayForKey("missingSymbols");
  ASSERT_TRUE(missing && missing->size() == 1);
  EXPECT_TRUE(missing->at(0).dictionary()->contains("weak"));
  EXPECT_EQ(*missing->at(0).dictionary()->stringForKey("architecture"), "arm64");
  ASSERT_TRUE(d->arrayForKey("imports"));
  EXPECT_FALSE(d->arrayForKey("imports")->at(0).dictionary()->contains("architecture"));
  // The fixture never sets exports, whereas imports are set. A reader can therefore tell a list
  // that was not made from one that was.
  EXPECT_FALSE(d->contains("exports")) << "not listed, so not there";
}

// A name that led nowhere has no record: its name is its path, and only its findings follow.
TEST(WalkResultDictionary, ANameWithoutARecord) {
  WalkResult walk;
  WalkedFile& gone = walk["@rpath/libgone.dylib"];
  // The dictionary's path can come only from this name or the key, as there is no record to supply
  // one.
  gone.name = "@rpath/libgone.dylib";
  gone.addFinding(Severity::Warning, "weak-missing", "file not at it's intended place (weak link)");
  const InfoDictionaryRef result = walkResultDictionary(walk);
  const InfoDictionaryRef d = result->dictionaryForKey("@rpath/libgone.dylib");
  ASSERT_TRUE(d);
  // The three keys are path, warning and warningCodes. An empty entry for libraries or a signature
  // would raise the count and fail here, with the whole dictionary printed.
  EXPECT_EQ(d->size(), 3u) << d->description();
  EXPECT_EQ(*d->stringForKey("path"), "@rpath/libgone.dylib");
  EXPECT_EQ(*d->stringForKey("warningCodes"), "weak-missing");
}

}  // namespace
}  // namespace obrelle
