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
  const std::optional<std::string> loader = "/opt/a/liba.dylib";
  const std::optional<std::string> exe = "/A/Foo.app/Contents/MacOS/Foo";

  const struct {
    const char* name;
    std::optional<std::string> loader;
    std::optional<std::string> exePath;
    std::optional<std::string> expected;
    const char* error;  // the finding added, or null
  } cases[] = {
      {"@loader_path/libbar.dylib", "/opt/b/libb.dylib", exe, "/opt/b/libbar.dylib", nullptr},
      {"@loader_path/libbar.dylib", loader, nullopt, "/opt/a/libbar.dylib", nullptr},
      {"@executable_path/../lib/libq.dylib", loader, exe, "/A/Foo.app/Contents/MacOS/../lib/libq.dylib", nullptr},
      {"@executable_path/libq.dylib", loader, nullopt, nullopt, "@executable_path can not be determined"},
      {"@executable_path", loader, exe, nullopt, "@executable_path can not be determined"},
      {"@loader_path/libbar.dylib", nullopt, exe, nullopt, "@loader_path can not be determined"},
      {"@loader_path", loader, exe, nullopt, "@loader_path can not be determined"},
      // The prefix and its slash name the folder: no finding here, the walk says what is there.
      {"@executable_path/", loader, exe, "/A/Foo.app/Contents/MacOS", nullptr},
      {"@loader_path/", loader, exe, "/opt/a", nullptr},
      {"/usr/lib/libSystem.B.dylib", nullopt, nullopt, "/usr/lib/libSystem.B.dylib", nullptr},
      {"/usr/lib/libSystem.B.dylib", loader, exe, "/usr/lib/libSystem.B.dylib", nullptr},
  };
  for (const auto& c : cases) {
    std::vector<Finding> findings;
    EXPECT_EQ(interpretedDylibPath(findings, c.name, c.loader, c.exePath), c.expected) << c.name;
    if (c.error) {
      ASSERT_EQ(findings.size(), 1u) << c.name << ": one finding at most";
      EXPECT_EQ(findings[0].text, c.error) << c.name;
      EXPECT_EQ(findings[0].code, "prefix-undetermined") << c.name;
      EXPECT_EQ(findings[0].severity, Severity::Error) << c.name;
    } else {
      EXPECT_TRUE(findings.empty()) << c.name;
    }
  }
}

TEST(InstallNames, AFurtherFindingJoinsTheEarlierOneInOrder) {
  std::vector<Finding> findings{{"not found", "missing-library", Severity::Error}};
  interpretedDylibPath(findings, "@loader_path/x.dylib", nullopt, nullopt);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].text, "not found");
  EXPECT_EQ(findings[1].text, "@loader_path can not be determined");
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
