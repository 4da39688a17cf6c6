/*
 * Checks how bundles are found, searched and loaded, using real folders on disk. The fixture gives
 * each test its own temporary root, and the small helpers above it write property lists and files
 * below that root. A test then asks Bundle for paths, information values or a load. The plug-in
 * copied into some of these bundles enters a class in the shared ClassRegistry when it is loaded,
 * which is how the loading test sees that its code ran.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Bundle.h"
#include "foundation/ClassRegistry.h"

namespace obrelle {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
  // An output stream does not create missing folders and would fail without a word, so the parents
  // are made first.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The entries go into the dictionary as raw XML, so callers pass whole key and value pairs; an
// empty string gives an empty dictionary.
std::string infoPlist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict>" +
         entries + "</dict></plist>\n";
}

std::string executableEntry(const std::string& name) {
  return "<key>CFBundleExecutable</key><string>" + name + "</string>";
}

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "obrelle-bundle-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and root_ can
    // be taken from pattern only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // A loadable bundle whose property list holds entries; the test plug-in is copied in as
  // Contents/MacOS/<copyAs> when copyAs is given.
  fs::path makeBundle(const std::string& name, const std::string& entries, const std::string& copyAs = {}) {
    const fs::path bundle = root_ / (name + ".bundle");
    writeFile(bundle / "Contents" / "Info.plist", infoPlist(entries));
    // Made even when nothing is copied in: copy_file needs the folder, and a bundle without its
    // executable then lacks just that file.
    fs::create_directories(bundle / "Contents" / "MacOS");
    if (!copyAs.empty()) fs::copy_file(BUNDLE_TEST_PLUGIN, bundle / "Contents" / "MacOS" / copyAs);
    return bundle;
  }

  fs::path root_;
};

TEST_F(BundleTest, MainBundleIsTheResourcesFolderBesideThePrograms) {
  // The expected path is normalised because the configured one may contain links or dot segments,
  // which a plain comparison would count as differences.
  EXPECT_EQ(fs::path(Bundle::mainBundle().bundlePath()), fs::weakly_canonical(OBRELLE_RESOURCES_DIR));
  EXPECT_EQ(Bundle::mainBundle().resourcePath(), Bundle::mainBundle().bundlePath());
}

TEST_F(BundleTest, PlugInsFolderIsBesideThePrograms) {
  EXPECT_EQ(fs::path(Bundle::builtInPlugInsPath()), fs::weakly_canonical(OBRELLE_PLUGINS_DIR));
  EXPECT_FALSE(Bundle::pathForBuiltInPlugIn("NoSuchPlugIn", "bundle"));
}

TEST_F(BundleTest, BundleWithPathNeedsAFolder) {
  writeFile(root_ / "file", "x");
  EXPECT_FALSE(Bundle::bundleWithPath((root_ / "file").string()));
  EXPECT_FALSE(Bundle::bundleWithPath((root_ / "missing").string()));
  EXPECT_FALSE(Bundle::bundleWithPath(""));
  // The trailing slash is dropped: the bundle reports the same path as the root without it.
  const auto bundle = Bundle::bundleWithPath(root_.string() + "/");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->bundlePath(), root_.string());
}

TEST_F(BundleTest, ResourcesAndInformationOfBothLayouts) {
  // The main bundle's layout: everything directly in the folder.
  writeFile(root_ / "flat" / "Info.plist", infoPlist("<key>CFBundleVersion</key><string>1.2.3</string>"));
  writeFile(root_ / "flat" / "Credits.rtf", "{\\rtf1 x}");
  fs::create_directories(root_ / "flat" / "Aboutry.bundle");
  const auto flat = Bundle::bundleWithPath((root_ / "flat").string());
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->pathForResource("Credits", "rtf"), (root_ / "flat" / "Credits.rtf").string());
  EXPECT_EQ(flat->pathForResource("Aboutry", "bundle"), (root_ / "flat" / "Aboutry.bundle").string());
  // With an empty extension the name is taken as the whole file name, while an empty name finds
  // nothing even with an extension.
  EXPECT_EQ(flat->pathForResource("Credits.rtf", ""), (root_ / "flat" / "Credits.rtf").string());
  EXPECT_FALSE(flat->pathForResource("Credits", "txt"));
  EXPECT_FALSE(flat->pathForResource("", "rtf"));
  ASSERT_TRUE(flat->objectForInfoDictionaryKey("CFBundleVersion"));
  EXPECT_EQ(*flat->objectForInfoDictionaryKey("CFBundleVersion"), InfoValue("1.2.3"));
  EXPECT_FALSE(flat->objectForInfoDictionaryKey("NSHumanReadableCopyright"));
  EXPECT_FALSE(flat->executablePath());

  // A loadable bundle: information in Contents, resources in Contents/Resources.
  const fs::path loadable = makeBundle("Layout", executableEntry("Layout"));
  writeFile(loadable / "Contents" / "Resources" / "Panel.ui", "<ui/>");
  const auto bundle = Bundle::bundleWithPath(loadable.string());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->resourcePath(), (loadable / "Contents" / "Resources").string());
  EXPECT_EQ(bundle->pathForResource("Panel", "ui"), (loadable / "Contents" / "Resources" / "Panel.ui").string());
  EXPECT_EQ(*bundle->objectForInfoDictionaryKey("CFBundleExecutable"), InfoValue("Layout"));
}

TEST_F(BundleTest, LoadingRunsThePlugInsRegistrationOnce) {
  const auto bundle = Bundle::bundleWithPath(makeBundle("Probe", executableEntry("Probe"), "Probe").string());
  ASSERT_TRUE(bundle);
  EXPECT_FALSE(bundle->isLoaded());
  // Holds only while no earlier test in the same process has loaded the plug-in, since the
  // registry is shared.
  EXPECT_EQ(ClassRegistry::shared().classNamed("BundleTestProbe"), nullptr);

  std::string error;
  ASSERT_TRUE(bundle->load(&error)) << error;
  EXPECT_TRUE(bundle->isLoaded());
  const ClassObject* probe = ClassRegistry::shared().classNamed("BundleTestProbe");
  ASSERT_NE(probe, nullptr);

  // Loading again, also through another bundle object for the same folder, succeeds and
  // changes nothing.
  EXPECT_TRUE(bundle->load());
  EXPECT_TRUE(Bundle::bundleWithPath(bundle->bundlePath())->load());
  EXPECT_EQ(ClassRegistry::shared().classNamed("BundleTestProbe"), probe);

  // The class found by address is the bundle that holds the code.
  const auto found = Bundle::bundleForAddress(probe);
  ASSERT_TRUE(found);
  // bundlePath keeps the path as it was given, but the lookup by address reports the resolved one,
  // so the expected value goes through canonical; the two differ where the temporary folder is
  // reached through a link.
  EXPECT_EQ(found->bundlePath(), fs::canonical(bundle->bundlePath()).string());
  EXPECT_FALSE(Bundle::bundleForAddress(&error));  // the test program's own stack
}

TEST_F(BundleTest, BundlesThatCannotBeLoaded) {
  // A real file beside the bundles, so the two cases that point to it do not fail merely because
  // nothing is there. From Broken3.bundle/Contents/MacOS, three steps up lead to root_, where this
  // file lies.
  writeFile(root_ / "outside", "not a shared object");
  struct Case {
    const char* what;
    std::string entries;
    std::string copyAs;   // the test plug-in copied into Contents/MacOS under this name
    std::string garbage;  // or a file of text under this name
  };
  // Where a plug-in is copied in, it is one that could load, so only the entry stands in the way.
  // With the integer 7, for example, the file is named 7, and turning the number into a string
  // would find it.
  const Case cases[] = {
      {"no executable named", "", "Elsewhere", ""},
      {"the named executable is missing", executableEntry("Missing"), "", ""},
      {"a path instead of a name", executableEntry((root_ / "outside").string()), "", ""},
      {"a name that climbs out", executableEntry("../../../outside"), "", ""},
      {"the name of the folder itself", executableEntry("."), "", ""},
      {"not a string", "<key>CFBundleExecutable</key><integer>7</integer>", "7", ""},
      {"not a shared object", executableEntry("Text"), "", "Text"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter gives each case a fresh folder, Broken0.bundle onwards, so no file from an
    // earlier case can affect the next.
    const fs::path path = makeBundle("Broken" + std::to_string(n++), c.entries, c.copyAs);
    if (!c.garbage.empty()) writeFile(path / "Contents" / "MacOS" / c.garbage, "#!/bin/sh\nexit 0\n");
    const auto bundle = Bundle::bundleWithPath(path.string());
    ASSERT_TRUE(bundle);
    std::string error;
    EXPECT_FALSE(bundle->load(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(bundle->isLoaded());
  }
  // A folder without Contents is no loadable bundle.
  EXPECT_FALSE(Bundle::bundleWithPath(root_.string())->load());
}

}  // namespace
}  // namespace obrelle
