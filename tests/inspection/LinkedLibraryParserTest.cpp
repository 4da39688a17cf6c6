#include <gtest/gtest.h>

#include "foundation/Exception.h"
#include "inspection/FoundationVersion.h"
#include "inspection/ListingBytes.h"
#include "inspection/OTool.h"

namespace obrelle {
namespace {

using testing::bytesOf;

struct Entry {
  std::string path, compatibility, version;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{" << e.path << ", " << e.compatibility << ", " << e.version << "}";
}

std::vector<Entry> entriesOf(const FileRecord& record) {
  std::vector<Entry> entries;
  if (record.libraries)
    for (const LibraryEntry& e : *record.libraries)
      entries.push_back({e.installName, e.compatibilityVersion, e.currentVersion});
  return entries;
}

// Whether the parser wrote anything besides the libraries.
bool hasIdentity(const FileRecord& record) {
  return record.id || record.version || record.compatibility || !record.path.empty();
}

TEST(LinkedLibraryParser, ReadsTheListingShapes) {
  const struct {
    const char* name;
    std::string listing;
    std::vector<Entry> expected;
  } cases[] = {
      {"the reference shape",
       "/tmp/app:\n\t/usr/lib/libz.1.dylib (compatibility version 1.0.0, current version 1.2.11)\n"
       "\t/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 1226.10.1)\n",
       {{"/usr/lib/libz.1.dylib", "1.0.0", "1.2.11"}, {"/usr/lib/libSystem.B.dylib", "1.0.0", "1226.10.1"}}},
      {"the first line is never read", "\t/a.dylib (compatibility version 1.0.0, current version 1.0.0)\n", {}},
      {"last line without a line feed",
       "x:\n\t/a.dylib (compatibility version 1.0.0, current version 2.0.0)",
       {{"/a.dylib", "1.0.0", "2.0.0"}}},
      {"a last line without its ) runs to the end, final line feed included",
       "x:\n\t/a.dylib (compatibility version 1.0.0, current version 2.0.0\n",
       {{"/a.dylib", "1.0.0", "2.0.0\n"}}},
      {"ending after the comma stores nothing for that line",
       "x:\n\t/a.dylib (compatibility version 1.0.0, current version 1.0.0)\n\t/b.dylib (compatibility version 1.0.0,",
       {{"/a.dylib", "1.0.0", "1.0.0"}}},
      {"a line starting with ( whose fields run to the end ends quietly", "x:\n\t(compatibility version 1.0.0, ", {}},
      {"spaces in an install name stay",
       "x:\n\t/Library/My Stuff/libfoo.dylib (compatibility version 1.0.0, current version 1.0.0)\n",
       {{"/Library/My Stuff/libfoo.dylib", "1.0.0", "1.0.0"}}},
      {"only the one byte before ( is dropped",
       "x:\n  /a.dylib\t(compatibility version 1.0.0, current version 1.0.0)\n",
       {{"/a.dylib", "1.0.0", "1.0.0"}}},
      {"blank lines, CR LF and indentation vanish",
       "x:\r\n\r\n\n   /a.dylib (compatibility version 1.0.0, current version 3.0.0)\r\n\n",
       {{"/a.dylib", "1.0.0", "3.0.0"}}},
      {"a line without ( takes the next line into its name",
       "x:\n\t/a.dylib\n\t/b.dylib (compatibility version 1.0.0, current version 1.0.0)\n",
       {{"/a.dylib\n\t/b.dylib", "1.0.0", "1.0.0"}}},
      {"the kind of link after the current version is no part of it",
       "x:\n\t/a.dylib (compatibility version 1.0.0, current version 1.0.0, weak)\n"
       "\t/b.dylib (compatibility version 1.0.0, current version 2.0.0, reexport)\n"
       "\t/c.dylib (compatibility version 1.0.0, current version 3.0.0, upward)\n"
       "\t/d.dylib (compatibility version 1.0.0, current version 4.0.0, lazy)\n",
       {{"/a.dylib", "1.0.0", "1.0.0"},
        {"/b.dylib", "1.0.0", "2.0.0"},
        {"/c.dylib", "1.0.0", "3.0.0"},
        {"/d.dylib", "1.0.0", "4.0.0"}}},
      {"names keep their bytes",
       "x:\n\t/caf\xe9/lib.dylib (compatibility version 1.0.0, current version 1.0.0)\n",
       {{"/caf\xe9/lib.dylib", "1.0.0", "1.0.0"}}},
      {"an error message from the tool is one line", "llvm-otool: error: '/x': No such file or directory\n", {}},
  };
  for (const auto& c : cases) {
    FileRecord record;
    EXPECT_TRUE(OTool::sharedLibraryInfoFromData(bytesOf(c.listing), record, false)) << c.name;
    EXPECT_EQ(entriesOf(record), c.expected) << c.name;
    EXPECT_FALSE(hasIdentity(record)) << c.name << ": only libraries for a file that is no dynamic library";
  }
}

TEST(LinkedLibraryParser, EmptyListing) {
  FileRecord executable;
  EXPECT_TRUE(OTool::sharedLibraryInfoFromData({}, executable, false));
  ASSERT_TRUE(executable.libraries);
  EXPECT_TRUE(executable.libraries->empty());
  EXPECT_FALSE(hasIdentity(executable));

  FileRecord dylib;
  EXPECT_TRUE(OTool::sharedLibraryInfoFromData({}, dylib, true));
  EXPECT_FALSE(dylib.libraries || hasIdentity(dylib));
  EXPECT_TRUE(OTool::sharedLibraryInfoFromData(bytesOf("libfoo.dylib:\n"), dylib, true));
  EXPECT_FALSE(dylib.libraries || hasIdentity(dylib)) << "a dynamic library without a complete line gets no libraries";
}

TEST(LinkedLibraryParser, ADynamicLibraryNamesItselfFirst) {
  const std::string listing =
      "/tmp/libfoo.dylib:\n"
      "\t/usr/local/lib/libfoo.2.dylib (compatibility version 2.0.0, current version 2.3.4)\n"
      "\t/usr/lib/libz.1.dylib (compatibility version 1.0.0, current version 1.2.11)\n"
      "\t@loader_path/libbar.dylib (compatibility version 0.0.0, current version 0.0.0)\n";
  FileRecord record;
  EXPECT_TRUE(OTool::sharedLibraryInfoFromData(bytesOf(listing), record, true));
  EXPECT_EQ(record.id, "/usr/local/lib/libfoo.2.dylib");
  EXPECT_EQ(record.path, "/usr/local/lib/libfoo.2.dylib");
  EXPECT_EQ(record.version, "2.3.4");
  EXPECT_EQ(record.compatibility, "2.0.0");
  EXPECT_EQ(entriesOf(record), (std::vector<Entry>{{"/usr/lib/libz.1.dylib", "1.0.0", "1.2.11"},
                                                   {"@loader_path/libbar.dylib", "0.0.0", "0.0.0"}}));
}

TEST(LinkedLibraryParser, AnUnreadableLineRaisesAndKeepsWhatCameBefore) {
  const std::string listings[] = {
      "x:\n\t/a.dylib (compatibility version 1.0.0, current version 1.0.0)\n\t(compatibility version 1.0.0, current "
      "version 1.0.0)\n",
      "x:\n\t/a.dylib (compatibility version 1.0.0, current version 1.0.0)\n\tx(compatibility version 1.0.0, current "
      "version 1.0.0)\n",
      "x:\n\t/a.dylib (compatibility version 1.0.0, current version 1.0.0)\n\t(\n\t/b.dylib (compatibility version "
      "1.0.0, current version 1.0.0)\n",
  };
  for (const std::string& listing : listings) {
    FileRecord record;
    try {
      OTool::sharedLibraryInfoFromData(bytesOf(listing), record, false);
      ADD_FAILURE() << "no exception for " << listing;
    } catch (const InternalInconsistency& e) {
      EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
      EXPECT_EQ(e.reason(), "otool has changed it's output format");
    }
    EXPECT_EQ(entriesOf(record), (std::vector<Entry>{{"/a.dylib", "1.0.0", "1.0.0"}})) << listing;
  }
}

TEST(LinkedLibraryParser, FoundationVersionsCarryTheirReleaseName) {
  const struct {
    const char* path;
    const char* version;
    const char* stored;
  } cases[] = {
      {"/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", "396.9.0", "396.9.0 (Rhapsody)"},
      {"/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", "397.4.0", "397.4.0 (10.0)"},
      {"/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", "425.0.0", "425.0.0 (10.1)"},
      {"/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", "500.0.0", "500.0.0 (10.3)"},
      {"/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", "567.36.0", "567.36.0 (10.4)"},
      {"/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", "567.37.0", "567.37.0 (10.5)"},
      {"/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", "677.22.0", "677.22.0 (10.5)"},
      {"/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", "677.23.0", "677.23.0 (>= 10.6)"},
      {"Foundation", "567.036.1", "567.036.1 (10.4)"},
      {"/X/Foundation.framework/Versions/C/FoundationX", "677.22.0", "677.22.0"},
      {"/X/foundation.framework/Versions/C/foundation", "6.0", "6.0"},
  };
  for (const auto& c : cases) {
    const std::string listing =
        std::string("x:\n\t") + c.path + " (compatibility version 300.0.0, current version " + c.version + ")\n";
    FileRecord record;
    OTool::sharedLibraryInfoFromData(bytesOf(listing), record, false);
    EXPECT_EQ(entriesOf(record), (std::vector<Entry>{{c.path, "300.0.0", c.stored}})) << c.path << " " << c.version;
  }
}

TEST(LinkedLibraryParser, FoundationItselfIsDecoratedLikeItsEntries) {
  const std::string listing =
      "Foundation:\n"
      "\t/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation (compatibility version 300.0.0, "
      "current version 677.22.0)\n";
  FileRecord record;
  OTool::sharedLibraryInfoFromData(bytesOf(listing), record, true);
  EXPECT_EQ(record.version, "677.22.0 (10.5)");
}

TEST(LinkedLibraryParser, AFoundationVersionOfTwoPartsRaisesTheAssertion) {
  const std::string listing =
      "x:\n\t/a.dylib (compatibility version 1.0.0, current version 1.0.0)\n"
      "\t/S/Foundation.framework/Versions/C/Foundation (compatibility version 300.0.0, current version 6.0)\n";
  FileRecord record;
  try {
    OTool::sharedLibraryInfoFromData(bytesOf(listing), record, false);
    FAIL() << "no exception";
  } catch (const AssertionFailure& e) {
    EXPECT_EQ(e.reason(), "Invalid parameter not satisfying: pieces.size() == 3");
  }
  EXPECT_EQ(entriesOf(record).size(), 1u);
}

TEST(FoundationVersion, NumberFromVersionText) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"677.22.0", 677.22}, {"567.036.1", 567.036}, {"425.0.0", 425.0},
      {"397.4.0", 397.4},   {"567.36.0", 567.36},   {" 10.x.0", 10.0},
      {"-3.5.0", -2.5},     {"x.y.z", 0.0},         {"99999999999.0.0", 2147483647.0},
  };
  for (const auto& c : cases) EXPECT_EQ(doubleVersionFromVersionString(c.text), c.value) << c.text;
  for (const char* bad : {"6.0", "1.2.3.4", "", "677"})
    EXPECT_THROW(doubleVersionFromVersionString(bad), AssertionFailure) << bad;
}

}  // namespace
}  // namespace obrelle
