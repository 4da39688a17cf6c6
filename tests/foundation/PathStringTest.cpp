/*
 * Pins down path handling done purely on text, with tables of inputs and expected results; no test
 * here touches the disk. Splitting and joining come first, then taking a path apart at its last
 * component or extension. Two cleaning functions follow that differ in one rule: one cancels ".."
 * against the component before it, the other keeps it. General splitting and joining on a
 * separator closes the set.
 */
#include <gtest/gtest.h>

#include "foundation/PathString.h"

namespace obrelle {
namespace {

using Components = std::vector<std::string>;

TEST(PathString, ComponentsAndBackAgain) {
  const struct {
    const char* path;
    Components components;
    const char* joined;  // pathWithComponents of the components
  } cases[] = {
      {"/usr/lib/libz.dylib", {"/", "usr", "lib", "libz.dylib"}, "/usr/lib/libz.dylib"},
      {"/", {"/"}, "/"},
      {"//usr///lib", {"/", "usr", "lib"}, "/usr/lib"},
      {"/usr/lib/", {"/", "usr", "lib"}, "/usr/lib"},
      {"a/b", {"a", "b"}, "a/b"},
      {"libz.dylib", {"libz.dylib"}, "libz.dylib"},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathComponents(c.path), c.components) << c.path;
    // Joins the expected components, so a round trip is not always the identity: "//usr///lib"
    // comes back as "/usr/lib".
    EXPECT_EQ(pathWithComponents(c.components), c.joined) << c.path;
  }
  EXPECT_EQ(pathWithComponents({"time", "stamp"}), "time/stamp");
  EXPECT_EQ(pathWithComponents({"a", "", "b"}), "a//b") << "empty pieces keep their place";
}

// A trailing separator is ignored, so ".../C/Foundation/" still ends in "Foundation". The root is
// both its own last component and its own folder, and a bare name has the empty string as its
// folder.
TEST(PathString, LastComponentFolderAndAppending) {
  const struct {
    const char* path;
    const char* last;
    const char* folder;
  } cases[] = {
      {"/usr/lib/libz.dylib", "libz.dylib", "/usr/lib"},
      {"/F.framework/Versions/C/Foundation/", "Foundation", "/F.framework/Versions/C"},
      {"/usr", "usr", "/"},
      {"/", "/", "/"},
      {"libz.dylib", "libz.dylib", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(stringByDeletingLastPathComponent(c.path), c.folder) << c.path;
  }
  EXPECT_EQ(stringByAppendingPathComponent("/usr/lib", "libz.dylib"), "/usr/lib/libz.dylib");
  // The separator already there is not doubled, and ".." is joined as plain text without being
  // resolved.
  EXPECT_EQ(stringByAppendingPathComponent("/usr/lib/", "../x"), "/usr/lib/../x");
  EXPECT_EQ(stringByAppendingPathComponent("/", "usr"), "/usr");
  // An empty base adds no separator, which would have turned a relative name into an absolute
  // path.
  EXPECT_EQ(stringByAppendingPathComponent("", "usr"), "usr");
}

// Cuts at the last dot only, so "scratch..tiff" keeps one dot. A leading dot starts a hidden name,
// not an extension, and a trailing separator is dropped along the way.
TEST(PathString, DeletingTheExtensionOfTheLastComponentOnly) {
  const struct {
    const char* path;
    const char* withoutExtension;
  } cases[] = {
      {"/A/Foo.app", "/A/Foo"},
      {"X.framework", "X"},
      {"/L/X.framework/", "/L/X"},
      {"/a.b/tools", "/a.b/tools"},  // a dot in an earlier component is no extension
      {"lib.1.2.dylib", "lib.1.2"},
      {"scratch..tiff", "scratch."},
      {".hidden", ".hidden"},
      {"/A/.hidden", "/A/.hidden"},
      {"/A/..", "/A/.."},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stringByDeletingPathExtension(c.path), c.withoutExtension) << c.path;
}

// One file named in the ways a user or a file manager names it gives one string.
TEST(PathString, RedundantComponentsGoByTextAlone) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/w/Big.app", "/w/Big.app"},
      {"/w/Big.app/", "/w/Big.app"},
      {"/w//Big.app", "/w/Big.app"},
      {"/w/./Big.app", "/w/Big.app"},
      {"/w/dir/../Big.app", "/w/Big.app"},
      {"/w/a/b/../../Big.app/.", "/w/Big.app"},
      {"/../w/Big.app", "/w/Big.app"},  // the root is its own parent
      {"/..", "/"},
      {"//", "/"},
      {"aa//x", "aa/x"},
      {"./Big.app", "Big.app"},
      {"dir/../Big.app", "Big.app"},
      {"../Big.app", "../Big.app"},  // nothing before it to take away
      {"a/../../b", "../b"},
      {"a/..", "."},
      {".", "."},
      {"", ""},
  };
  // In "a/../../b" the first ".." cancels "a" and the second has nothing left to cancel, so it
  // stays and gives "../b". A relative path that cancels out completely becomes ".", while an
  // empty path stays empty.
  for (const auto& c : cases) EXPECT_EQ(pathWithoutRedundantComponents(c.path), c.expected) << c.path;
}

// A path a user names keeps every "..": where one leads depends on the links before it.
TEST(PathString, TidyingByTextKeepsEveryParent) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/w/Big.app/", "/w/Big.app"},
      {"/w//Big.app", "/w/Big.app"},
      {"/w/./Big.app/.", "/w/Big.app"},
      {"/w/link/../Big.app", "/w/link/../Big.app"},
      {"/w/a//..//../Big.app/", "/w/a/../../Big.app"},
      {"/../w", "/../w"},
      {"//", "/"},
      {"/./", "/"},
      {"./Big.app", "Big.app"},
      {"a/..", "a/.."},
      {"./.", "."},
      {"", ""},
  };
  // For "/w/a//..//../Big.app/" only the doubled and trailing separators go; both ".." remain.
  // Even "/../w" keeps its parent step, unlike in the test above.
  for (const auto& c : cases) EXPECT_EQ(pathTidiedKeepingParents(c.path), c.expected) << c.path;
}

// Two adjacent separators give an empty piece between them, and empty text gives one empty piece,
// not none. This differs from pathComponents, which drops empty pieces.
TEST(PathString, SeparatingKeepsEmptyPieces) {
  EXPECT_EQ(componentsSeparatedByString("flags  0x40", " "), (Components{"flags", "", "0x40"}));
  EXPECT_EQ(componentsSeparatedByString("", "."), (Components{""}));
  EXPECT_EQ(componentsSeparatedByString("a\n", "\n"), (Components{"a", ""}));
  EXPECT_EQ(componentsJoinedByString({"", "0x40"}, " "), " 0x40");
}

}  // namespace
}  // namespace obrelle
