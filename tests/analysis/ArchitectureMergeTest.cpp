// The merge of the walks of several architectures into one result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/ArchitectureMerge.h"

namespace obrelle {
namespace {

using ::testing::ElementsAre;

// The pairs read key first, while setObject takes the value first, so the loop swaps them. Nesting
// calls builds a whole walk result as one literal.
InfoDictionaryRef dictionaryOf(std::initializer_list<std::pair<const char*, InfoValue>> pairs) {
  auto d = InfoDictionary::make();
  for (const auto& [key, value] : pairs) d->setObject(value, key);
  return d;
}

// Keeps the given order and any repeated value, which the test of a library listed twice depends
// on.
InfoArrayRef arrayOf(std::initializer_list<InfoValue> values) {
  auto a = InfoArray::make();
  for (const auto& v : values) a->append(v);
  return a;
}

// Reads a finding stored either as one string or as an array of strings, so a test can compare
// both forms with ElementsAre. A null dictionary or an absent key gives an empty list. Any other
// value must be a string, or the dereference is invalid.
std::vector<std::string> texts(const InfoDictionaryRef& d, const char* key) {
  std::vector<std::string> list;
  const InfoValue* value = d ? d->objectForKey(key) : nullptr;
  if (!value) return list;
  if (const InfoArrayRef array = value->array()) {
    for (const InfoValue& v : *array) list.push_back(*v.string());
  } else {
    list.push_back(*value->string());
  }
  return list;
}

TEST(ArchitectureMerge, FindingsOfSomeArchitecturesAreLedByTheirNames) {
  // Names pair with walks by position: intel is x86_64, arm is arm64 and armE is arm64e.
  // Reordering one list without the other changes every expected lead.
  const std::vector<std::string> architectures = {"x86_64", "arm64", "arm64e"};
  auto entryOf = [](const char* name, std::initializer_list<std::pair<const char*, InfoValue>> more) {
    auto e = dictionaryOf(more);
    e->setObject(name, "path");
    return e;
  };
  // Shares "everywhere" and /a/libx with the other walks, while "intel only" and /a/liby appear
  // here alone. Its record for /a/libx stands for a file without the wanted slice.
  const auto intel = dictionaryOf({
      {"/a/app",
       dictionaryOf({{"path", "/a/app"},
                     {"header", dictionaryOf({{"cputype", "16777223"}})},
                     {"error", arrayOf({"everywhere", "intel only"})},
                     {"libraries", arrayOf({entryOf("/a/libx", {{"comment", "c"}}), entryOf("/a/liby", {})})}})},
      {"/a/libx", dictionaryOf({{"path", "/a/libx"},
                                {"missingArchitecture", "x86_64"},
                                {"error", "has no x86_64 slice"},
                                {"errorCodes", "architecture-missing"}})},
  });
  // Here "error" is a plain string where the first walk has an array, so equal findings have to
  // match across the two forms.
  const auto arm = dictionaryOf({
      {"/a/app",
       dictionaryOf({{"path", "/a/app"},
                     {"header", dictionaryOf({{"cputype", "16777228"}})},
                     {"error", "everywhere"},
                     {"warning", "arm only"},
                     {"libraries", arrayOf({entryOf("/a/libx", {{"comment", "c"}}), entryOf("/a/libz", {})})}})},
      {"/a/libx",
       dictionaryOf({{"path", "/a/libx"}, {"version", "1.0.0"}, {"error", "arm"}, {"errorCodes", "identity"}})},
      {"/a/libz", dictionaryOf({{"path", "/a/libz"}})},
  });
  // An equal walk under a third name makes findings shared by some, but not all, walks; these are
  // expected under one joint lead, "arm64, arm64e: ".
  const auto armE = arm->deepCopy();

  const InfoDictionaryRef merged = mergedArchitectureResults({intel, arm, armE}, architectures);

  const InfoDictionaryRef app = merged->dictionaryForKey("/a/app");
  ASSERT_TRUE(app);
  EXPECT_EQ(*app->valueForKeyPath("header.cputype")->string(), "16777223") << "the first walk's record";
  // "everywhere" occurs in all three walks and stays bare; "intel only" occurs in one of three and
  // gets that walk's name.
  EXPECT_THAT(texts(app, "error"), ElementsAre("everywhere", "x86_64: intel only"));
  EXPECT_THAT(texts(app, "warning"), ElementsAre("arm64, arm64e: arm only"));

  // Expected order is the first walk's entries, /a/libx and /a/liby, followed by /a/libz, which
  // that walk lacks.
  const InfoArrayRef libraries = app->arrayForKey("libraries");
  ASSERT_EQ(libraries->size(), 3u);
  EXPECT_EQ(*libraries->at(0).dictionary()->stringForKey("path"), "/a/libx");
  EXPECT_THAT(texts(libraries->at(0).dictionary(), "comment"), ElementsAre("c"));
  // An entry listed by every walk carries no mark at all, rather than a list of all three names.
  EXPECT_FALSE(libraries->at(0).dictionary()->contains("onlyArchitectures"));
  EXPECT_THAT(texts(libraries->at(1).dictionary(), "onlyArchitectures"), ElementsAre("x86_64"));
  EXPECT_EQ(*libraries->at(2).dictionary()->stringForKey("path"), "/a/libz");
  EXPECT_THAT(texts(libraries->at(2).dictionary(), "onlyArchitectures"), ElementsAre("arm64", "arm64e"));

  // The record of a walk that read the file, not the one that found no slice; every finding kept.
  const InfoDictionaryRef libx = merged->dictionaryForKey("/a/libx");
  EXPECT_EQ(*libx->stringForKey("version"), "1.0.0");
  EXPECT_FALSE(libx->contains("missingArchitecture"));
  // Findings follow the order of the walks, so the x86_64 text comes first even though the record
  // itself is taken from a later walk.
  EXPECT_THAT(texts(libx, "error"), ElementsAre("x86_64: has no x86_64 slice", "arm64, arm64e: arm"));
  // Codes get no architecture lead, and "identity", given by two walks, appears once, just as
  // their shared text does.
  EXPECT_THAT(texts(libx, "errorCodes"), ElementsAre("architecture-missing", "identity"))
      << "each code stays with its text";
  // A file that only some walks reached is kept; it has no findings to lead.
  EXPECT_TRUE(merged->contains("/a/libz"));
}

// A walk that led a finding with its own architecture (a slice of a universal file speaks for
// itself) is not led by it twice, and what every walk says alike is said once, unled.
TEST(ArchitectureMerge, AFindingLedByItsOwnWalksArchitectureIsLedOnce) {
  // Results differ in their errors alone, so the expectation below depends on nothing else.
  auto walked = [](std::initializer_list<InfoValue> errors) {
    return dictionaryOf({{"/a/lib", dictionaryOf({{"path", "/a/lib"}, {"error", arrayOf(errors)}})}});
  };
  const InfoDictionaryRef merged = mergedArchitectureResults(
      {walked({"x86_64: 1 of 3 pages differ", "x86_64: Info.plist differs", "arm64: named by another"}),
       walked({"arm64: Info.plist differs", "arm64: named by another"})},
      {"x86_64", "arm64"});
  // The two Info.plist texts become equal once each walk's own lead is set aside, so they merge
  // into one bare text. "arm64: named by another" is led by a foreign name in the x86_64 walk and
  // gains a second lead there, but in the arm64 walk that lead is its own and is not repeated.
  EXPECT_THAT(texts(merged->dictionaryForKey("/a/lib"), "error"),
              ElementsAre("x86_64: 1 of 3 pages differ", "Info.plist differs", "x86_64: arm64: named by another",
                          "arm64: named by another"));
}

TEST(ArchitectureMerge, AFileListingOneLibraryTwiceKeepsBoth) {
  // Builds a new dictionary on each call, so the two equal entries are separate objects and a mark
  // set on one cannot show up on the other.
  auto entry = [] { return dictionaryOf({{"path", "/a/libx"}}); };
  const auto one = dictionaryOf({{"/a/app", dictionaryOf({{"libraries", arrayOf({entry(), entry()})}})}});
  const auto two = dictionaryOf({{"/a/app", dictionaryOf({{"libraries", arrayOf({entry()})}})}});
  const InfoDictionaryRef merged = mergedArchitectureResults({one, two}, {"x86_64", "arm64"});
  const InfoArrayRef libraries = merged->dictionaryForKey("/a/app")->arrayForKey("libraries");
  ASSERT_EQ(libraries->size(), 2u);
  // Equal paths are paired by occurrence: the first /a/libx matches the single one of the second
  // walk, and the second has no partner, so it is marked x86_64.
  EXPECT_FALSE(libraries->at(0).dictionary()->contains("onlyArchitectures"));
  EXPECT_THAT(texts(libraries->at(1).dictionary(), "onlyArchitectures"), ElementsAre("x86_64"));
}

// Each walk listed its own slice of a universal file: the merged record keeps every slice's
// values, not the first walk's for all, and a walk that found no slice adds none.
TEST(ArchitectureMerge, EachSliceKeepsItsOwnVersions) {
  // Sets minos both at the top of the record and under the slice's name, so the test can tell the
  // value taken from one walk from those gathered per slice.
  auto walked = [](const char* architecture, const char* minos) {
    const auto versions = dictionaryOf({{"platform", "macos"}, {"minos", minos}});
    return dictionaryOf(
        {{"/a/lib",
          dictionaryOf({{"path", "/a/lib"}, {"minos", minos}, {"slices", dictionaryOf({{architecture, versions}})}})}});
  };
  const auto lacking =
      dictionaryOf({{"/a/lib", dictionaryOf({{"path", "/a/lib"}, {"missingArchitecture", "arm64e"}})}});

  // The walk without a slice sits in the middle, so a merge that dropped it without its name would
  // shift arm64 onto the wrong architecture.
  const InfoDictionaryRef merged = mergedArchitectureResults(
      {walked("x86_64", "10.13"), lacking, walked("arm64", "11.0")}, {"x86_64", "arm64e", "arm64"});

  const InfoDictionaryRef lib = merged->dictionaryForKey("/a/lib");
  ASSERT_TRUE(lib);
  EXPECT_THAT(texts(lib, "minos"), ElementsAre("10.13")) << "the first walk's slice";
  const InfoDictionaryRef slices = lib->dictionaryForKey("slices");
  ASSERT_TRUE(slices);
  // Three walks give two slices, since the arm64e walk has no "slices" to contribute.
  EXPECT_EQ(slices->size(), 2u);
  EXPECT_THAT(texts(slices->dictionaryForKey("x86_64"), "minos"), ElementsAre("10.13"));
  EXPECT_THAT(texts(slices->dictionaryForKey("arm64"), "minos"), ElementsAre("11.0"));
}

}  // namespace
}  // namespace obrelle
