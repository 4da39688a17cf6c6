// Removing "." and ".." by text, and resolving symbolic links on a real tree of links.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/FileTree.h"

namespace obrelle {
namespace {

using testing::makeLink;
using testing::scratchRoot;
using testing::writeFile;

FileManager& manager() { return FileManager::defaultManager(); }

TEST(RelativeComponents, RemovedByTextAlone) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/usr/lib/./libz.dylib", "/usr/lib/libz.dylib"},
      {"/usr/local/../lib/libz.dylib", "/usr/lib/libz.dylib"},
      {"/a/b/..", "/a"},
      {"/a/..", "/"},
      {"/", "/"},
      {"/usr//lib", "/usr/lib"},
      {"/usr/lib/", "/usr/lib"},  // a trailing separator does not survive
      {"/a/./../b/./c/..", "/b"},
      // The root is its own parent.
      {"/..", "/"},
      {"/../usr", "/usr"},
      {"/a/../../../b", "/b"},
      // Only "." and ".." themselves are relative components.
      {"/a/.../b", "/a/.../b"},
      {"/a/.hidden/..b/b..", "/a/.hidden/..b/b.."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(manager().absolutePathWithoutAnyRelativeComponents(std::string(c.path)), c.expected) << c.path;
}

TEST(RelativeComponents, NoPathGivesNoneAndARelativePathIsAProgrammingError) {
  EXPECT_EQ(manager().absolutePathWithoutAnyRelativeComponents(std::nullopt), std::nullopt);
  for (const char* path : {"a/b", "", "./a", "../usr"}) {
    try {
      manager().absolutePathWithoutAnyRelativeComponents(std::string(path));
      ADD_FAILURE() << "no assertion for \"" << path << "\"";
    } catch (const AssertionFailure& failure) {
      EXPECT_EQ(failure.reason(), "Invalid parameter not satisfying: path.starts_with(\"/\")") << path;
      EXPECT_EQ(failure.name(), kInternalInconsistencyException);
    }
  }
}

// One tree for all link cases; each case names the path it resolves and what comes back.
class SymbolicLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new std::string(scratchRoot("SymbolicLinks"));
    const std::string& s = *root_;
    // A library's versioned name, reached through a relative link.
    writeFile(s + "/lib/libz.1.2.3.dylib");
    makeLink("libz.1.2.3.dylib", s + "/lib/libz.dylib");
    // A folder link in the middle, with an absolute text.
    writeFile(s + "/opt/q/lib/libq.dylib");
    makeLink(s + "/opt/q/lib", s + "/L/Lib");
    // The framework layout: the top-level name leads through Versions/Current.
    writeFile(s + "/L/X.framework/Versions/A/X");
    makeLink("A", s + "/L/X.framework/Versions/Current");
    makeLink("Versions/Current/X", s + "/L/X.framework/X");
    // A link that names itself.
    makeLink("a", s + "/x/a");
    // A ".." behind a linked folder climbs out of the link's target.
    writeFile(s + "/d/c");
    makeLink("../d", s + "/a/b");
    // Cycles: two links naming each other, and a link whose text leads back through itself.
    makeLink("q", s + "/cycle/p");
    makeLink("p", s + "/cycle/q");
    makeLink("a/b", s + "/through/a");
    makeLink("./dot", s + "/through/dot");
    // A chain of links as long as the bound, and one link longer.
    writeFile(s + "/chain/end");
    makeLink("end", s + "/chain/link" + std::to_string(FileManager::kMaxSymbolicLinksFollowed));
    for (int i = FileManager::kMaxSymbolicLinksFollowed - 1; i >= 0; --i)
      makeLink("link" + std::to_string(i + 1), s + "/chain/link" + std::to_string(i));
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  static std::string* root_;
};
std::string* SymbolicLinks::root_ = nullptr;

TEST_F(SymbolicLinks, EveryLinkAmongTheComponentsIsReplaced) {
  const std::string& s = *root_;
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {s + "/lib/libz.dylib", s + "/lib/libz.1.2.3.dylib"},
      {s + "/L/Lib/libq.dylib", s + "/opt/q/lib/libq.dylib"},
      {s + "/L/Lib", s + "/opt/q/lib"},
      // The target's own link (Versions/Current) is resolved in the next pass.
      {s + "/L/X.framework/X", s + "/L/X.framework/Versions/A/X"},
      {s + "/L/X.framework/Versions/Current/X", s + "/L/X.framework/Versions/A/X"},
      // Links are followed even where nothing exists below them.
      {s + "/L/Lib/missing/deeper", s + "/opt/q/lib/missing/deeper"},
      // No "." or ".." is removed: that is left to the caller, after the links are gone.
      {s + "/a/b/c", s + "/a/../d/c"},
      // The chain: link0 needs every link of the bound, and link1 one fewer.
      {s + "/chain/link1", s + "/chain/end"},
  };
  for (const auto& c : cases) EXPECT_EQ(manager().pathWithoutAnySymbolicLinkComponents(c.path), c.expected) << c.path;
  EXPECT_EQ(
      manager().absolutePathWithoutAnyRelativeComponents(manager().pathWithoutAnySymbolicLinkComponents(s + "/a/b/c")),
      s + "/d/c");
}

TEST_F(SymbolicLinks, APathWithoutLinksComesBackUnchanged) {
  const std::string& s = *root_;
  const std::string cases[] = {
      s + "/lib/libz.1.2.3.dylib",
      s + "/no/such/file",
      s + "/lib/",  // the trailing separator stays: the text is returned as given
      s + "//lib",  // so do runs of separators
      s + "/x/a",   // a link whose text names the link itself counts as no link
      s + "/x/a/below",
      "/",
      "relative/that/does/not/exist",
      "",
  };
  for (const auto& path : cases) EXPECT_EQ(manager().pathWithoutAnySymbolicLinkComponents(path), path) << path;
  EXPECT_EQ(manager().pathWithoutAnySymbolicLinkComponents(std::nullopt), std::nullopt);
}

TEST_F(SymbolicLinks, CyclesAndTooLongChainsGiveNone) {
  const std::string& s = *root_;
  const std::string cases[] = {
      s + "/cycle/p",     s + "/cycle/q/below",
      s + "/through/a",    // a -> a/b -> a/b/b -> ...
      s + "/through/dot",  // dot -> ./dot: not its own path as text, so followed, and it grows
      s + "/chain/link0",  // one link more than the bound
  };
  for (const auto& path : cases) EXPECT_EQ(manager().pathWithoutAnySymbolicLinkComponents(path), std::nullopt) << path;
}

}  // namespace
}  // namespace obrelle

namespace obrelle {
namespace {

// While a memory lives, each link is read once: the same answers, and a link changed meanwhile
// is taken as it was; after it, the file system is asked again. A memory inside another adds
// nothing of its own.
TEST(SymbolicLinkMemory, EachLinkIsReadOnceWhileItLives) {
  const std::string s = scratchRoot("SymbolicLinkMemory");
  writeFile(s + "/one/lib.dylib");
  writeFile(s + "/two/lib.dylib");
  testing::makeLink(s + "/one", s + "/current");
  const std::string through = s + "/current/lib.dylib";
  {
    const SymbolicLinkMemory outer;
    EXPECT_EQ(manager().pathWithoutAnySymbolicLinkComponents(through), s + "/one/lib.dylib");
    std::filesystem::remove(s + "/current");
    testing::makeLink(s + "/two", s + "/current");
    {
      const SymbolicLinkMemory inner;
      EXPECT_EQ(manager().pathWithoutAnySymbolicLinkComponents(through), s + "/one/lib.dylib");
    }
    EXPECT_EQ(manager().pathWithoutAnySymbolicLinkComponents(through), s + "/one/lib.dylib")
        << "the inner memory ending leaves the outer one";
  }
  EXPECT_EQ(manager().pathWithoutAnySymbolicLinkComponents(through), s + "/two/lib.dylib");
}

}  // namespace
}  // namespace obrelle
