// The merge of the walks of several architectures into one result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/ArchitectureMerge.h"

namespace obrelle {
namespace {

using ::testing::ElementsAre;

// A walked file at path whose record fill writes, with findings.
WalkedFile walked(const std::string& path, const std::function<void(FileRecord&)>& fill = {},
                  std::vector<Finding> findings = {}) {
  auto record = std::make_shared<FileRecord>();
  record->kind = RecordKind::Inspected;
  record->path = path;
  if (fill) fill(*record);
  WalkedFile file;
  file.kind = LibraryKind::File;
  file.findings = std::move(findings);
  if (record->libraries) {
    file.libraries.emplace();
    for (const LibraryEntry& entry : *record->libraries)
      file.libraries->emplace_back(std::shared_ptr<const LibraryEntry>(record, &entry));
  }
  file.record = std::move(record);
  return file;
}

std::vector<LibraryEntry> entries(std::initializer_list<const char*> names) {
  std::vector<LibraryEntry> list;
  for (const char* name : names) list.push_back({name, "1.0.0", "1.0.0", {}});
  return list;
}

Finding error(const char* text, const char* code = "") { return {text, code, Severity::Error}; }

std::vector<std::string> texts(const std::vector<Finding>& findings, Severity severity) {
  std::vector<std::string> list;
  for (const Finding& finding : findings)
    if (finding.severity == severity) list.push_back(finding.text);
  return list;
}

TEST(ArchitectureMerge, FindingsOfSomeArchitecturesAreLedByTheirNames) {
  const std::vector<std::string> architectures = {"x86_64", "arm64", "arm64e"};
  auto header = [](const char* cputype) {
    return [cputype](FileRecord& r) {
      r.header = MachHeader{ListedNumber::fromText(cputype), std::nullopt, std::nullopt, std::nullopt};
      r.libraries = entries({"/a/libx", cputype == std::string("16777223") ? "/a/liby" : "/a/libz"});
    };
  };
  WalkResult intel;
  intel["/a/app"] = walked("/a/app", header("16777223"), {error("everywhere"), error("intel only")});
  (*intel["/a/app"].libraries)[0].findings = {{"c", "", Severity::Comment}};
  intel["/a/libx"] = walked("/a/libx",
                            [](FileRecord& r) {
                              r.kind = RecordKind::LacksArchitecture;
                              r.missingArchitecture = "x86_64";
                            },
                            {error("has no x86_64 slice", "architecture-missing")});
  WalkResult arm;
  arm["/a/app"] = walked("/a/app", header("16777228"), {error("everywhere"), {"arm only", "", Severity::Warning}});
  (*arm["/a/app"].libraries)[0].findings = {{"c", "", Severity::Comment}};
  arm["/a/libx"] = walked("/a/libx", [](FileRecord& r) { r.version = "1.0.0"; }, {error("arm", "identity")});
  arm["/a/libz"] = walked("/a/libz");
  WalkResult armE = arm;

  const WalkResult merged = mergedArchitectureResults({intel, arm, armE}, architectures);

  const WalkedFile& app = merged.at("/a/app");
  EXPECT_EQ(app.record->header->cputype->text, "16777223") << "the first walk's record";
  EXPECT_THAT(texts(app.findings, Severity::Error), ElementsAre("everywhere", "x86_64: intel only"));
  EXPECT_THAT(texts(app.findings, Severity::Warning), ElementsAre("arm64, arm64e: arm only"));

  ASSERT_TRUE(app.libraries);
  const std::vector<WalkedLibrary>& libraries = *app.libraries;
  ASSERT_EQ(libraries.size(), 3u);
  EXPECT_EQ(libraries[0].installName(), "/a/libx");
  EXPECT_THAT(texts(libraries[0].findings, Severity::Comment), ElementsAre("c"));
  EXPECT_FALSE(libraries[0].onlyArchitectures);
  EXPECT_EQ(libraries[1].onlyArchitectures, std::vector<std::string>{"x86_64"});
  EXPECT_EQ(libraries[2].installName(), "/a/libz");
  EXPECT_EQ(libraries[2].onlyArchitectures, (std::vector<std::string>{"arm64", "arm64e"}));

  // The record of a walk that read the file, not the one that found no slice; every finding kept.
  const WalkedFile& libx = merged.at("/a/libx");
  EXPECT_EQ(libx.record->version, "1.0.0");
  EXPECT_FALSE(libx.lacksArchitecture());
  EXPECT_THAT(texts(libx.findings, Severity::Error), ElementsAre("x86_64: has no x86_64 slice", "arm64, arm64e: arm"));
  EXPECT_EQ(libx.findings[0].code, "architecture-missing") << "each code stays with its text";
  EXPECT_EQ(libx.findings[1].code, "identity");
  // A file that only some walks reached is kept; it has no findings to lead.
  EXPECT_TRUE(merged.count("/a/libz"));
}

// A walk that led a finding with its own architecture (a slice of a universal file speaks for
// itself) is not led by it twice, and what every walk says alike is said once, unled.
TEST(ArchitectureMerge, AFindingLedByItsOwnWalksArchitectureIsLedOnce) {
  auto walk = [](std::vector<Finding> errors) {
    WalkResult result;
    result["/a/lib"] = walked("/a/lib", {}, std::move(errors));
    return result;
  };
  const WalkResult merged =
      mergedArchitectureResults({walk({error("x86_64: 1 of 3 pages differ"), error("x86_64: Info.plist differs"),
                                       error("arm64: named by another")}),
                                 walk({error("arm64: Info.plist differs"), error("arm64: named by another")})},
                                {"x86_64", "arm64"});
  EXPECT_THAT(texts(merged.at("/a/lib").findings, Severity::Error),
              ElementsAre("x86_64: 1 of 3 pages differ", "Info.plist differs", "x86_64: arm64: named by another",
                          "arm64: named by another"));
}

TEST(ArchitectureMerge, AFileListingOneLibraryTwiceKeepsBoth) {
  WalkResult one, two;
  one["/a/app"] = walked("/a/app", [](FileRecord& r) { r.libraries = entries({"/a/libx", "/a/libx"}); });
  two["/a/app"] = walked("/a/app", [](FileRecord& r) { r.libraries = entries({"/a/libx"}); });
  const WalkResult merged = mergedArchitectureResults({one, two}, {"x86_64", "arm64"});
  const std::vector<WalkedLibrary>& libraries = *merged.at("/a/app").libraries;
  ASSERT_EQ(libraries.size(), 2u);
  EXPECT_FALSE(libraries[0].onlyArchitectures);
  EXPECT_EQ(libraries[1].onlyArchitectures, std::vector<std::string>{"x86_64"});
}

// Each walk listed its own slice of a universal file: the merged record keeps every slice's
// values, not the first walk's for all, and a walk that found no slice adds none. Slices
// signed differently are named in the signature's summary, in the order of their names.
TEST(ArchitectureMerge, EachSliceKeepsItsOwnVersionsAndSignature) {
  auto walk = [](const char* architecture, const char* minos, const char* summary) {
    WalkResult result;
    WalkedFile file = walked("/a/lib", [&](FileRecord& r) { r.buildVersions = {{"macos", minos, "14.0"}}; });
    auto signature = std::make_shared<SignatureSummary>();
    signature->summary = summary;
    file.signature = signature;
    file.slices = {{architecture, {{"macos", minos, "14.0"}}, signature}};
    result["/a/lib"] = std::move(file);
    return result;
  };
  WalkResult lacking;
  lacking["/a/lib"] = walked("/a/lib", [](FileRecord& r) {
    r.kind = RecordKind::LacksArchitecture;
    r.missingArchitecture = "arm64e";
  });

  const WalkResult merged = mergedArchitectureResults(
      {walk("x86_64", "10.13", "ad hoc"), lacking, walk("arm64", "11.0", "team ABC")}, {"x86_64", "arm64e", "arm64"});

  const WalkedFile& lib = merged.at("/a/lib");
  EXPECT_EQ(lib.record->buildVersions.front().minos, "10.13") << "the first walk's slice";
  ASSERT_EQ(lib.slices.size(), 2u);
  EXPECT_EQ(lib.slices[0].architecture, "arm64");
  EXPECT_EQ(lib.slices[0].buildVersions.front().minos, "11.0");
  EXPECT_EQ(lib.slices[1].architecture, "x86_64");
  EXPECT_EQ(lib.slices[1].buildVersions.front().minos, "10.13");
  ASSERT_TRUE(lib.signature);
  EXPECT_EQ(lib.signature->summary, "arm64 team ABC, x86_64 ad hoc");
}

}  // namespace
}  // namespace obrelle
