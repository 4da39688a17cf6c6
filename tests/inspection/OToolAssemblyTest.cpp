// Record assembly against a stand-in tool that prints listings the tests choose.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "foundation/Exception.h"
#include "foundation/FileRecordDictionary.h"
#include "foundation/PathString.h"
#include "foundation/ProcessInfo.h"
#include "inspection/OTool.h"
#include "support/MachOFixtures.h"

namespace obrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The assembled record of path as the report shows it; false when it is no object file.
bool assemble(const std::string& path, InfoDictionary& into) {
  // A fresh record for every call, so nothing from an earlier inspection can show up in the
  // dictionary; into is left alone when the inspection answers false.
  FileRecord record;
  if (!OTool::sharedLibraryInfoOfObjectFile(path, record)) return false;
  into.takeValuesFromDictionary(*recordDictionary(record));
  return true;
}

// A tool that prints the file "<option letter>" beside itself for each option, sleeps
// forever for an option whose file is named "hang-<letter>", and writes without end for
// one named "flood-<letter>".
class FakeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test, which keeps the script and listings of one test
    // apart from those of another.
    dir_ = testing::scratchDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const fs::path script = dir_ / "fake-otool";
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run. "${1#-}" turns "-l" into the file name "l"; an
    // option without a file prints nothing and still exits with 0. With exec, sleep or head
    // replaces the shell, so the process that was started is itself the one that hangs or floods.
    // The flood of 300000000 bytes exceeds 256 MiB, which is 268435456.
    std::ofstream(script) << "#!/bin/sh\n"
                             "d=$(dirname \"$0\")\n"
                             "o=${1#-}\n"
                             "[ -e \"$d/hang-$o\" ] && exec sleep 600\n"
                             "[ -e \"$d/flood-$o\" ] && exec head -c 300000000 /dev/zero\n"
                             "[ -e \"$d/$o\" ] && cat \"$d/$o\"\n"
                             "exit 0\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("OBRELLE_OTOOL", script.c_str(), 1);
    // The limit is static and outlives a test, so it is set again here: the test of cut-short runs
    // lowers it to 1.5 seconds.
    OTool::setTimeLimit(60s);
  }
  // The variable belongs to the whole process; left set, it would point later tests at this
  // script.
  void TearDown() override { unsetenv("OBRELLE_OTOOL"); }

  // Opening truncates, so a second call for the same option replaces its listing. Binary mode
  // keeps the bytes as given, and the stream is closed before the tool can be started.
  void listing(const char* option, const std::string& text) { std::ofstream(dir_ / option, std::ios::binary) << text; }

  // A consistent set of listings for an executable that links two libraries, the second with a
  // space in its name. Tests call this first and then replace the one listing they want to be odd.
  void executableListings() {
    listing("l",
            "/x/app:\nLoad command 0\n      cmd LC_SEGMENT_64\n  cmdsize 72\nSection\n  sectname __text\n"
            "Load command 1\n          cmd LC_LOAD_DYLIB\n      cmdsize 56\n"
            "         name /usr/lib/libz.1.dylib (offset 24)\n   time stamp 2 Thu Jan  1 00:00:02 1970\n"
            "      current version 1.2.11\ncompatibility version 1.0.0\n"
            "Load command 2\n          cmd LC_LOAD_DYLIB\n         name /Library/My Stuff/libfoo.dylib (offset 24)\n");
    // The values stand under their column titles: the fifth, after magic, cputype, cpusubtype and
    // caps, is the filetype, here 2 for an executable.
    listing("h",
            "Mach header\n      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
            " 0xfeedfacf 16777223          3  0x00           2    14       1344 0x00200085\n");
    listing("L",
            "/x/app:\n\t/usr/lib/libz.1.dylib (compatibility version 1.0.0, current version 1.2.11)\n"
            "\t/Library/My Stuff/libfoo.dylib (compatibility version 1.0.0, current version 1.0.0)\n");
    listing("o", "/x/app:\nContents of (__DATA,__objc_imageinfo) section\n  version 0\n    flags 0x40\n");
  }

  fs::path dir_;
};

TEST_F(FakeTool, AssemblesTheRecordAndMergesLoadCommandFields) {
  executableListings();
  InfoDictionary record;
  ASSERT_TRUE(assemble("/x/app", record));

  EXPECT_EQ(*record.stringForKey("path"), "/x/app");
  EXPECT_EQ(*record.valueForKeyPath("header.filetype")->string(), "2");
  EXPECT_EQ(*record.valueForKeyPath("objc.flags")->string(), "0x40");
  // An executable has no identity of its own, so the first library of the "-L" listing stays a
  // library.
  EXPECT_FALSE(record.contains("id"));

  const InfoArrayRef libraries = record.arrayForKey("libraries");
  ASSERT_EQ(libraries->size(), 2u);
  const InfoDictionaryRef z = libraries->at(0).dictionary();
  // The path and version come from the "-L" line; cmd, name and the keys with slashes were merged
  // in from the "-l" block filed under the same install name.
  EXPECT_EQ(*z->stringForKey("path"), "/usr/lib/libz.1.dylib");
  EXPECT_EQ(*z->stringForKey("version"), "1.2.11");
  EXPECT_EQ(*z->stringForKey("cmd"), "LC_LOAD_DYLIB");
  EXPECT_EQ(*z->stringForKey("name"), "/usr/lib/libz.1.dylib");
  EXPECT_EQ(*z->stringForKey("current/version"), "1.2.11");
  EXPECT_EQ(*z->stringForKey("time/stamp"), "2/Thu/Jan//1/00:00:02/1970");
  const InfoDictionaryRef spaced = libraries->at(1).dictionary();
  // The load command is filed under "/Library/My" but looked up as "/Library/My
  // Stuff/libfoo.dylib", so the entry keeps just the three fields made from its "-L" line.
  EXPECT_EQ(spaced->size(), 3u) << "a name with a space is filed under its first word: no fields merged";
}

TEST_F(FakeTool, ADynamicLibraryKeepsItsIdentityButThePathIsTheInspectedOne) {
  listing("l", "Load command 0\n name /usr/lib/libz.1.dylib (offset 24)\n");
  // The fifth value is 6, a dynamic library. Its one "-L" entry is then its own identity, which
  // supplies id and version and leaves the list of libraries empty.
  listing("h", "0xfeedfacf 16777223 3 0x00 6 14 1344 0x00200085\n");
  listing("L", "libz:\n\t/usr/lib/libz.1.dylib (compatibility version 1.0.0, current version 1.2.11)\n");
  InfoDictionary record;
  ASSERT_TRUE(assemble("/opt/lib/libz.dylib", record));
  EXPECT_EQ(*record.stringForKey("path"), "/opt/lib/libz.dylib");
  EXPECT_EQ(*record.stringForKey("id"), "/usr/lib/libz.1.dylib");
  EXPECT_EQ(*record.stringForKey("version"), "1.2.11");
  EXPECT_TRUE(record.arrayForKey("libraries")->empty());
  EXPECT_FALSE(record.contains("objc")) << "no image-info listing";
}

TEST_F(FakeTool, NoObjectFileLeavesTheRecordUntouched) {
  const struct {
    const char* name;
    const char* l;
    const char* h;
  } cases[] = {
      {"empty load-command listing", "", "0xfeedfacf 7 3 0x00 2 1 1 0x0\n"},
      {"no header line", "Load command 0\n", "/x/notes.txt: is not an object file\n"},
      {"a header line that is not ASCII", "Load command 0\n", "0xfeedfacf 7 3 0x00 2 1 1 0x0 \xff\n"},
  };
  for (const auto& c : cases) {
    listing("l", c.l);
    listing("h", c.h);
    // The library listing is sound in every case, so the refusal can come from nothing but the
    // load commands or the header.
    listing("L", "x:\n\t/a.dylib (compatibility version 1.0.0, current version 1.0.0)\n");
    FileRecord record;
    // A marker value: it shows that a failed inspection has not written to the caller's record.
    record.path = "kept";
    EXPECT_FALSE(OTool::sharedLibraryInfoOfObjectFile("/x/notes.txt", record)) << c.name;
    EXPECT_EQ(record.path, "kept") << c.name;
    EXPECT_FALSE(record.header || record.libraries || record.architectures) << c.name;
    EXPECT_EQ(OTool::sharedLibraryInfoOfObjectFile("/x/notes.txt"), nullptr) << c.name;
  }
}

TEST_F(FakeTool, OddListings) {
  executableListings();
  // The line begins with the expected word but holds a byte outside ASCII, so its value is not
  // taken.
  listing("o", "flags \xe9\n");
  // Error text ahead of the libraries: the first line is skipped, the second has no "(" and
  // runs into the next library's name, as the listing's shape demands.
  listing("L",
          "warning: truncated\nerror: bad\n\t/usr/lib/libz.1.dylib (compatibility version 1.0.0, current version "
          "1.2.11)\n");
  InfoDictionary record;
  ASSERT_TRUE(assemble("/x/app", record));
  EXPECT_FALSE(record.contains("objc")) << "an image-info listing that is not ASCII only leaves objc out";
  ASSERT_EQ(record.arrayForKey("libraries")->size(), 1u);
  EXPECT_EQ(*record.arrayForKey("libraries")->at(0).dictionary()->stringForKey("path"),
            "error: bad\n\t/usr/lib/libz.1.dylib");

  // Nothing stands before the parenthesis, so the library would have no name. This raises an
  // exception, where the odd listings above still gave a record.
  listing("L", "x:\n\t(compatibility version 1.0.0, current version 1.0.0)\n");
  EXPECT_THROW(assemble("/x/app", record), InternalInconsistency);
}

// A file in a folder whose name is not ASCII: the listings that begin with the path still
// give their header and image-info lines, and the install names keep their bytes.
TEST_F(FakeTool, PathsThatAreNotAsciiKeepEveryListing) {
  // The first folder holds a lone 0xe9, which is not valid UTF-8, the second proper UTF-8
  // sequences. In such literals the character after an escape must not be a hex digit, or the
  // compiler reads it as part of the escape.
  const std::string path = "/x/caf\xe9/\xc3\xa9t\xc3\xa9/app";
  listing("l", "Load command 0\n          cmd LC_LOAD_DYLIB\n         name /x/caf\xe9/lib.dylib (offset 24)\n");
  listing("h", path + ":\nMach header\n 0xfeedfacf 16777223 3 0x00 2 14 1344 0x00200085\n");
  listing("L", path + ":\n\t/x/caf\xe9/lib.dylib (compatibility version 1.0.0, current version 1.0.0)\n");
  listing("o", path + ":\nContents of (__DATA,__objc_imageinfo) section\n  version 0\n    flags 0x6\n");
  InfoDictionary record;
  ASSERT_TRUE(assemble(path, record));
  EXPECT_EQ(*record.valueForKeyPath("objc.flags")->string(), "0x6");
  EXPECT_EQ(*record.valueForKeyPath("header.filetype")->string(), "2");
  const InfoDictionaryRef entry = record.arrayForKey("libraries")->at(0).dictionary();
  EXPECT_EQ(*entry->stringForKey("path"), "/x/caf\xe9/lib.dylib");
  EXPECT_EQ(*entry->stringForKey("cmd"), "LC_LOAD_DYLIB") << "the load command is found under the same bytes";
}

// A run cut short is no listing: a short "-L" would silently drop libraries, a short "-l"
// would call the file no object file. Every run of the assembly fails the same way.
TEST_F(FakeTool, ARunCutShortFailsTheInspectionNamingTheOptionAndTheLimit) {
  executableListings();
  const struct {
    const char* option;
    bool floods;
    std::string message;
  } cases[] = {
      {"l", false, "fake-otool -l did not finish within 1.5 s"},
      {"h", false, "fake-otool -h did not finish within 1.5 s"},
      {"L", false, "fake-otool -L did not finish within 1.5 s"},
      {"o", false, "fake-otool -o did not finish within 1.5 s"},
      {"L", true, "fake-otool -L wrote more than 256 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Time enough to write the whole cap on a loaded machine, or little time to wait for
    // a tool that never ends.
    OTool::setTimeLimit(c.floods ? 60s : 1500ms);
    // The script acts on this marker for one option and prints the usual listings for the others,
    // so the message has to name that option.
    const fs::path marker = dir_ / ((c.floods ? "flood-" : "hang-") + std::string(c.option));
    // An empty file is enough, as the script tests for existence alone. The braces matter: with
    // parentheses this would declare a stream called marker and create nothing.
    std::ofstream{marker};
    try {
      InfoDictionary record;
      assemble("/x/app", record);
      ADD_FAILURE() << "the inspection succeeded";
    } catch (const IncompleteListing& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Left in place, the marker would make the same option hang or flood again in the following
    // cases, whose messages name another option.
    fs::remove(marker);
  }
}

TEST_F(FakeTool, IdentityIsTheLastLine) {
  listing("D", "/x/libz.dylib:\n/usr/lib/libz.1.dylib\n");
  // The identity is whatever follows the last line feed, so a listing that ends in one gives an
  // empty string.
  EXPECT_EQ(OTool::identityOfObjectFile("/x/libz.dylib"), "");
  listing("D", "/x/libz.dylib:\n/usr/lib/libz.1.dylib");
  EXPECT_EQ(OTool::identityOfObjectFile("/x/libz.dylib"), "/usr/lib/libz.1.dylib");
  listing("D", "/x/libz.dylib:\n/caf\xe9/libz.dylib");
  EXPECT_EQ(OTool::identityOfObjectFile("/x/libz.dylib"), "/caf\xe9/libz.dylib");
}

TEST(OToolRunner, AToolThatCannotStartRaisesWithItsPath) {
  // This test does not use the fixture, so it sets the variable and clears it again itself.
  setenv("OBRELLE_OTOOL", "/nonexistent/otool", 1);
  try {
    OTool::sharedLibraryInfoOfObjectFile("/bin/ls");
    ADD_FAILURE() << "no exception";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.reason(), "could not start /nonexistent/otool: No such file or directory");
  }
  unsetenv("OBRELLE_OTOOL");
}

TEST(OToolRunner, ChoosesTheToolByEnvironmentThenSystemThenBesideTheProgram) {
  setenv("OBRELLE_OTOOL", "/opt/tools/otool", 1);
  EXPECT_EQ(OTool::toolPath(), "/opt/tools/otool");
  unsetenv("OBRELLE_OTOOL");
  const std::string beside = stringByDeletingLastPathComponent(currentExecutablePath()) + "/obrelle-otool";
  struct stat info {};
  // The right answer depends on the machine, so the test looks for the system tool itself and
  // expects the path beside the program where there is none.
  const bool systemTool = stat("/usr/bin/otool", &info) == 0;
  EXPECT_EQ(OTool::toolPath(), systemTool ? "/usr/bin/otool" : beside);
}

}  // namespace
}  // namespace obrelle
