#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "analysis/CanonicalPath.h"
#include "analysis/InstallNames.h"
#include "foundation/Records.h"
#include "support/MachOFixtures.h"

namespace obrelle {
namespace {

using std::nullopt;

TEST(InstallNames, PrefixSubstitution) {
  const struct {
    const char* path;
    const char* prefix;
    std::optional<std::string> base;
    std::optional<std::string> expected;
  } cases[] = {
      {"@executable_path/../Frameworks/Foo.framework/Versions/A/Foo", "@executable_path",
       "/Applications/Foo.app/Contents/MacOS/Foo",
       "/Applications/Foo.app/Contents/MacOS/../Frameworks/Foo.framework/Versions/A/Foo"},
      {"@loader_path/libbar.dylib", "@loader_path", "/opt/a/liba.dylib", "/opt/a/libbar.dylib"},
      {"@loader_path/libbar.dylib", "@loader_path", "/liba.dylib", "/libbar.dylib"},
      {"/usr/lib/libz.dylib", "@loader_path", nullopt, "/usr/lib/libz.dylib"},
      {"@rpath/libz.dylib", "@loader_path", "/opt/a/liba.dylib", "@rpath/libz.dylib"},
      {"@loader_path/libbar.dylib", "@loader_path", nullopt, nullopt},
      {"@loader_path", "@loader_path", "/opt/a/liba.dylib", nullopt},
      {"@loader_path/", "@loader_path", "/opt/a/liba.dylib", "/opt/a"},
      {"@executable_path/", "@executable_path", "/A/MacOS/Foo", "/A/MacOS"},
      {"@loader_pathX/libbar.dylib", "@loader_path", "/opt/a/liba.dylib", "/opt/a/libbar.dylib"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pathPrefixSubstitution(c.path, c.prefix, c.base), c.expected) << c.path << " with " << c.prefix;
}

TEST(InstallNames, InterpretedDylibPath) {
  auto loaders = InfoArray::make();
  loaders->append("/opt/a/liba.dylib");
  loaders->append("/opt/b/libb.dylib");
  const InfoValue loaderList(loaders);
  const InfoValue loaderString("/opt/a/liba.dylib");
  const std::optional<std::string> exe = "/A/Foo.app/Contents/MacOS/Foo";

  const struct {
    const char* name;
    const InfoValue* loader;
    std::optional<std::string> exePath;
    std::optional<std::string> expected;
    const char* error;  // the finding added, or null
  } cases[] = {
      {"@loader_path/libbar.dylib", &loaderList, exe, "/opt/b/libbar.dylib", nullptr},
      {"@loader_path/libbar.dylib", &loaderString, nullopt, "/opt/a/libbar.dylib", nullptr},
      {"@executable_path/../lib/libq.dylib", &loaderString, exe, "/A/Foo.app/Contents/MacOS/../lib/libq.dylib",
       nullptr},
      {"@executable_path/libq.dylib", &loaderString, nullopt, nullopt, "@executable_path can not be determined"},
      {"@executable_path", &loaderString, exe, nullopt, "@executable_path can not be determined"},
      {"@loader_path/libbar.dylib", nullptr, exe, nullopt, "@loader_path can not be determined"},
      {"@loader_path", &loaderString, exe, nullopt, "@loader_path can not be determined"},
      // The prefix and its slash name the folder: no finding here, the walk says what is there.
      {"@executable_path/", &loaderString, exe, "/A/Foo.app/Contents/MacOS", nullptr},
      {"@loader_path/", &loaderString, exe, "/opt/a", nullptr},
      {"/usr/lib/libSystem.B.dylib", nullptr, nullopt, "/usr/lib/libSystem.B.dylib", nullptr},
      {"/usr/lib/libSystem.B.dylib", &loaderList, exe, "/usr/lib/libSystem.B.dylib", nullptr},
  };
  for (const auto& c : cases) {
    InfoDictionary record;
    EXPECT_EQ(interpretedDylibPath(record, c.name, c.loader, c.exePath), c.expected) << c.name;
    if (c.error) {
      EXPECT_EQ(record.size(), 2u) << c.name << ": one finding at most, and its code";
      ASSERT_TRUE(record.stringForKey("error")) << c.name;
      EXPECT_EQ(*record.stringForKey("error"), c.error) << c.name;
      EXPECT_EQ(*record.stringForKey("errorCodes"), "prefix-undetermined") << c.name;
    } else {
      EXPECT_TRUE(record.empty()) << c.name;
    }
  }
}

TEST(InstallNames, AFurtherFindingJoinsTheEarlierOneInOrder) {
  InfoDictionary record;
  record.addObject("not found", "error");
  interpretedDylibPath(record, "@loader_path/x.dylib", nullptr, nullopt);
  EXPECT_EQ(*record.arrayForKey("error"), (InfoArray{"not found", "@loader_path can not be determined"}));
  // The codes of findings added without one cannot be lined up with the texts: none is claimed.
  EXPECT_EQ(findingsOf(record, Severity::Error)[1].code, "");
}

}  // namespace
}  // namespace obrelle

namespace obrelle {
namespace {

namespace fs = std::filesystem;

TEST(CanonicalPath, LinksBundlesAndRelativeComponents) {
  const fs::path root = fs::canonical(testing::scratchDirectory("CanonicalPath"));
  fs::create_directories(root / "Foo.app/Contents/MacOS");
  fs::create_directories(root / "Foo.app/Contents/Frameworks/Bar.framework/Versions/A");
  std::ofstream(root / "Foo.app/Contents/MacOS/Foo") << "x";
  std::ofstream(root / "Foo.app/Contents/Frameworks/Bar.framework/Versions/A/Bar") << "x";
  fs::create_directory_symlink("A", root / "Foo.app/Contents/Frameworks/Bar.framework/Versions/Current");
  fs::create_symlink("Versions/Current/Bar", root / "Foo.app/Contents/Frameworks/Bar.framework/Bar");
  fs::create_directory_symlink(root / "Foo.app/Contents", root / "contents-link");
  std::ofstream(root / "relative-name.dylib") << "x";
  std::ofstream(root / "Foo.app/Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleExecutable</key><string>Foo</string></dict></plist>\n";

  const std::string r = root.string();
  const struct {
    std::string path;
    std::optional<std::string> canonical;
  } cases[] = {
      {r + "/Foo.app", r + "/Foo.app/Contents/MacOS/Foo"},
      {r + "/Foo.app/Contents/MacOS/../Frameworks/Bar.framework/Bar",
       r + "/Foo.app/Contents/Frameworks/Bar.framework/Versions/A/Bar"},
      {r + "/contents-link/MacOS/Foo", r + "/Foo.app/Contents/MacOS/Foo"},
      // ".." behind a linked folder climbs out of the link's target, not out of its folder.
      {r + "/contents-link/../Contents/MacOS/./Foo", r + "/Foo.app/Contents/MacOS/Foo"},
      {r + "/contents-link/../Foo.app/Contents/MacOS/Foo", std::nullopt},
      {r + "/missing.dylib", std::nullopt},
      // Relative names never resolve against the working folder, even where a file of that
      // name stands there.
      {"relative-name.dylib", std::nullopt},
      {"@executable_path/Foo", std::nullopt},
  };
  const fs::path before = fs::current_path();
  fs::current_path(root);
  for (const auto& c : cases) EXPECT_EQ(canonicalPathForPath(c.path), c.canonical) << c.path;
  fs::current_path(before);
  EXPECT_EQ(canonicalPathForPath(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace obrelle
