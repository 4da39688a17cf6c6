// Finding the file that holds the code: bundles, frameworks, links to them, and layouts that
// lead nowhere or back into themselves.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/FileManager.h"
#include "foundation/FileTree.h"
#include "support/MachOFixtures.h"

namespace obrelle {
namespace {

using testing::infoPlistXml;
using testing::makeLink;
using testing::scratchRoot;
using testing::writeExecutable;
using testing::writeFile;

FileManager& manager() { return FileManager::defaultManager(); }

// A binary information property list, written by libplist itself.
std::string binaryInfoPlist(const std::string& executable) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "CFBundleExecutable", plist_new_string(executable.c_str()));
  plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("org.example.binary"));
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  std::string result(bytes, length);
  std::free(bytes);
  plist_free(root);
  return result;
}

class ExecutablePath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new std::string(scratchRoot("ExecutablePath"));
    const std::string& s = *root_;

    // An application whose property list names its executable, with a real Mach-O file.
    testing::FixtureRecipe recipe;
    recipe.name = "FooApp";
    recipe.source = "int main(void) { return 0; }\n";
    recipe.libraries = {testing::stubLibSystem()};
    const auto program = testing::buildFixture(recipe);
    std::filesystem::create_directories(s + "/A/Foo.app/Contents/MacOS");
    std::filesystem::copy_file(program, s + "/A/Foo.app/Contents/MacOS/FooApp");
    std::filesystem::permissions(s + "/A/Foo.app/Contents/MacOS/FooApp", std::filesystem::perms(0755));
    writeFile(s + "/A/Foo.app/Contents/Info.plist", infoPlistXml("FooApp"));

    // Without the key, the folder's own name is the executable's.
    writeFile(s + "/B/Foo.app/Contents/Info.plist", infoPlistXml(std::nullopt));
    writeExecutable(s + "/B/Foo.app/Contents/MacOS/Foo");
    // Only the second property list.
    writeFile(s + "/C/Foo.app/Contents/Info-macos.plist", infoPlistXml("FooApp"));
    writeExecutable(s + "/C/Foo.app/Contents/MacOS/FooApp");
    writeFile(s + "/C/Bar.app/Contents/Info-macos.plist", infoPlistXml(std::nullopt));
    writeExecutable(s + "/C/Bar.app/Contents/MacOS/Bar");
    // A binary property list.
    writeFile(s + "/D/Foo.app/Contents/Info.plist", binaryInfoPlist("FromBinary"));
    writeExecutable(s + "/D/Foo.app/Contents/MacOS/FromBinary");
    // A key that is not a string names nothing: the folder's name is used.
    writeFile(s + "/E/Foo.app/Contents/Info.plist",
              "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><integer>7</integer></dict></plist>");
    writeExecutable(s + "/E/Foo.app/Contents/MacOS/Foo");
    writeExecutable(s + "/E/Foo.app/Contents/MacOS/7");
    // An unreadable Info.plist counts as absent: Info-macos.plist is read instead, and
    // without that the folder's top level is tried.
    writeFile(s + "/F/Foo.app/Contents/Info.plist", "not a property list");
    writeFile(s + "/F/Foo.app/Contents/Info-macos.plist", infoPlistXml("FooApp"));
    writeExecutable(s + "/F/Foo.app/Contents/MacOS/FooApp");
    writeFile(s + "/F/Bad.app/Contents/Info.plist", "<plist version=\"1.0\"><array/></plist>");
    writeExecutable(s + "/F/Bad.app/Bad");
    // The named executable is missing; the top-level file of the same name is not tried.
    writeFile(s + "/G/Foo.app/Contents/Info.plist", infoPlistXml("Gone"));
    writeExecutable(s + "/G/Foo.app/Foo");
    writeExecutable(s + "/G/Foo.app/Gone");
    // A property list in the old text form, which names its executable.
    writeFile(s + "/H/Foo.app/Contents/Info.plist",
              "// Info.plist\n{\n  CFBundleIdentifier = org.example.text;\n  CFBundleExecutable = \"From Text\";\n}\n");
    writeExecutable(s + "/H/Foo.app/Contents/MacOS/From Text");

    // A framework with the usual links, reached directly and through a link to it.
    writeExecutable(s + "/L/X.framework/Versions/A/X");
    makeLink("A", s + "/L/X.framework/Versions/Current");
    makeLink("Versions/Current/X", s + "/L/X.framework/X");
    makeLink("X.framework", s + "/L/Alias.framework");
    // A link to an application bundle: the name comes from the bundle, not the link.
    makeLink("../B/Foo.app", s + "/links/Shortcut.app");

    // A folder with nothing usable.
    std::filesystem::create_directories(s + "/tmp/tools/bin");
    writeExecutable(s + "/tmp/tools/bin/other");

    // Bundles whose candidate leads back into the bundle itself.
    makeLink("../Loop.app", s + "/loops/Loop.app/Loop");
    makeLink(s + "/loops/Self.app", s + "/loops/Self.app/Self");
    writeFile(s + "/loops/Named.app/Contents/Info.plist", infoPlistXml("../../../Named.app"));
    std::filesystem::create_directories(s + "/loops/Named.app/Contents/MacOS");

    // Folders named n, each holding the next, as many as the bound allows, then a file;
    // and one folder more.
    std::string deep = s + "/deep";
    for (int i = 0; i < FileManager::kMaxFolderDescent; ++i) deep += "/n";
    writeExecutable(deep + "/n");
    std::string deeper = s + "/deeper";
    for (int i = 0; i <= FileManager::kMaxFolderDescent; ++i) deeper += "/n";
    writeExecutable(deeper + "/n");

    // The executable flag.
    writeFile(s + "/files/tool", "", std::filesystem::perms(0755));
    writeFile(s + "/files/libquiet.dylib", "", std::filesystem::perms(0644));
    makeLink("tool", s + "/files/tool-link");
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  static std::string* root_;
};
std::string* ExecutablePath::root_ = nullptr;

TEST_F(ExecutablePath, FindsTheFileThatHoldsTheCode) {
  const std::string& s = *root_;
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {s + "/A/Foo.app", s + "/A/Foo.app/Contents/MacOS/FooApp"},
      {s + "/A/Foo.app/", s + "/A/Foo.app/Contents/MacOS/FooApp"},
      {s + "/B/Foo.app", s + "/B/Foo.app/Contents/MacOS/Foo"},
      {s + "/C/Foo.app", s + "/C/Foo.app/Contents/MacOS/FooApp"},
      {s + "/C/Bar.app", s + "/C/Bar.app/Contents/MacOS/Bar"},
      {s + "/D/Foo.app", s + "/D/Foo.app/Contents/MacOS/FromBinary"},
      {s + "/E/Foo.app", s + "/E/Foo.app/Contents/MacOS/Foo"},
      {s + "/F/Foo.app", s + "/F/Foo.app/Contents/MacOS/FooApp"},
      {s + "/F/Bad.app", s + "/F/Bad.app/Bad"},
      {s + "/H/Foo.app", s + "/H/Foo.app/Contents/MacOS/From Text"},
      {s + "/L/X.framework", s + "/L/X.framework/Versions/A/X"},
      {s + "/L/X.framework/X", s + "/L/X.framework/Versions/A/X"},
      {s + "/L/Alias.framework", s + "/L/X.framework/Versions/A/X"},
      // Links are resolved, not "..": the caller removes that.
      {s + "/links/Shortcut.app", s + "/links/../B/Foo.app/Contents/MacOS/Foo"},
      {s + "/deep/n", s + "/deep" +
                          [] {
                            std::string tail;
                            for (int i = 0; i <= FileManager::kMaxFolderDescent; ++i) tail += "/n";
                            return tail;
                          }()},
      // A plain file is its own executable.
      {s + "/files/tool", s + "/files/tool"},
      {s + "/files/tool-link", s + "/files/tool"},
  };
  for (const auto& c : cases) {
    bool isExecutable = false;
    EXPECT_EQ(manager().executablePathForPath(c.path, &isExecutable), c.expected) << c.path;
    EXPECT_TRUE(isExecutable) << c.path;
  }
}

TEST_F(ExecutablePath, NothingUsableGivesNoneAndAFalseFlag) {
  const std::string& s = *root_;
  const std::optional<std::string> cases[] = {
      std::nullopt,
      s + "/no/such/thing",
      s + "/G/Foo.app",  // names a missing executable; the top level is not tried
      s + "/tmp/tools",
      s + "/loops/Loop.app",
      s + "/loops/Self.app",
      s + "/loops/Named.app",
      s + "/deeper/n",  // one folder more than the bound
      "",
  };
  for (const auto& path : cases) {
    bool isExecutable = true;
    EXPECT_EQ(manager().executablePathForPath(path, &isExecutable), std::nullopt) << path.value_or("(none)");
    EXPECT_FALSE(isExecutable) << path.value_or("(none)");
  }
}

TEST_F(ExecutablePath, TheFlagSaysWhetherTheFileFoundMayBeRun) {
  const std::string& s = *root_;
  bool isExecutable = true;
  EXPECT_EQ(manager().executablePathForPath(s + "/files/libquiet.dylib", &isExecutable), s + "/files/libquiet.dylib");
  EXPECT_FALSE(isExecutable);

  // Without a place for the flag the answers are the same.
  EXPECT_EQ(manager().executablePathForPath(s + "/files/libquiet.dylib", nullptr), s + "/files/libquiet.dylib");
  EXPECT_EQ(manager().executablePathForPath(s + "/A/Foo.app", nullptr), s + "/A/Foo.app/Contents/MacOS/FooApp");
  EXPECT_EQ(manager().executablePathForPath(s + "/G/Foo.app", nullptr), std::nullopt);
}

TEST_F(ExecutablePath, InfoPlistPrefersTheFirstReadableFile) {
  const std::string& s = *root_;
  const auto named = [&](const std::string& folder) -> std::string {
    const InfoDictionaryRef info = manager().infoPlistAtPath(folder);
    if (!info) return "(none)";
    const std::string* executable = info->stringForKey("CFBundleExecutable");
    return executable ? *executable : "(no key)";
  };
  writeFile(s + "/both/Contents/Info.plist", infoPlistXml("First"));
  writeFile(s + "/both/Contents/Info-macos.plist", infoPlistXml("Second"));
  EXPECT_EQ(named(s + "/both/Contents"), "First");
  EXPECT_EQ(named(s + "/F/Foo.app/Contents"), "FooApp");  // Info.plist unreadable
  EXPECT_EQ(named(s + "/B/Foo.app/Contents"), "(no key)");
  EXPECT_EQ(named(s + "/F/Bad.app/Contents"), "(none)");
  EXPECT_EQ(named(s + "/tmp/tools"), "(none)");
}

}  // namespace
}  // namespace obrelle
