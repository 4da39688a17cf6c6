// Text stubs read for a library's identity, and what is refused as no stub, with why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "foundation/FileRecordDictionary.h"
#include "foundation/FileTree.h"
#include "inspection/TextStub.h"

namespace obrelle {
namespace {

using testing::scratchRoot;
using testing::writeFile;

const std::string kSource = "/sdk/usr/lib/libfoo.tbd";

// The message of the failure a stub raises; empty when it raises none.
std::string failureOf(const std::string& text, const std::string& wanted = "") {
  FileRecord record;
  try {
    textStubInfoFromData(text, kSource, wanted, record);
  } catch (const MalformedTextStub& failure) {
    return failure.what();
  }
  return "";
}

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST(TextStub, ReadsTheIdentityOfEachFormat) {
  const struct {
    const char* name;
    std::string text;
    std::string wanted;
    std::string id, version, compatibility;
  } cases[] = {
      {"format 1, untagged",
       "---\narchs: [ x86_64 ]\nplatform: macosx\ninstall-name: /usr/lib/libz.1.dylib\ncurrent-version: 1.2.11\n"
       "compatibility-version: 1.0\nexports:\n  - archs: [ x86_64 ]\n    symbols: [ _deflate, _inflate ]\n...\n",
       "", "/usr/lib/libz.1.dylib", "1.2.11", "1.0.0"},
      {"format 1, tagged",
       "--- !tapi-tbd-v1\narchs: [ i386 ]\ninstall-name: /usr/lib/libc.dylib\ncurrent-version: 7\n...\n", "",
       "/usr/lib/libc.dylib", "7.0.0", "1.0.0"},
      {"format 2",
       "--- !tapi-tbd-v2\narchs: [ x86_64 ]\nuuids: [ 'x86_64: 00000000-0000-0000-0000-000000000000' ]\n"
       "platform: macosx\ninstall-name: /usr/lib/libSystem.B.dylib\ncurrent-version: 1311\ncompatibility-version: 1\n"
       "exports:\n  - archs: [ x86_64 ]\n    re-exports: [ /usr/lib/system/libcache.dylib ]\n...\n",
       "", "/usr/lib/libSystem.B.dylib", "1311.0.0", "1.0.0"},
      {"format 3, quoted values and a name with spaces",
       "--- !tapi-tbd-v3\narchs: [ x86_64, arm64 ]\nplatform: macosx\n"
       "install-name: '/Library/My Stuff/libfoo.dylib'\ncurrent-version: \"2.5\"\ncompatibility-version: '2'\n...\n",
       "", "/Library/My Stuff/libfoo.dylib", "2.5.0", "2.0.0"},
      {"format 4",
       "--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos, arm64-macos ]\n"
       "install-name: /usr/lib/libobjc.A.dylib\ncurrent-version: 228\ncompatibility-version: 1\n"
       "exports:\n  - targets: [ x86_64-macos, arm64-macos ]\n    symbols: [ _objc_msgSend ]\n...\n",
       "", "/usr/lib/libobjc.A.dylib", "228.0.0", "1.0.0"},
      {"format 5",
       R"({"tapi_tbd_version": 5, "main_library": {"target_info": [{"target": "arm64-macos"}],
           "install_names": [{"name": "/usr/lib/libfoo.dylib"}],
           "current_versions": [{"version": "1.2.3"}], "compatibility_versions": [{"version": "1.0"}]}})",
       "", "/usr/lib/libfoo.dylib", "1.2.3", "1.0.0"},
      {"format 5 versions as numbers, read as written",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": "/a.dylib"}],
           "current_versions": [{"version": 1.10}], "compatibility_versions": [{"version": 2}]}})",
       "", "/a.dylib", "1.10.0", "2.0.0"},
      {"format 5 keys in any order, unknown ones skipped, only the first entry of each list read",
       R"({"libraries": [], "main_library": {"exported_symbols": [{"text": {"global": ["_a", {"x": [1, null, true]}]}}],
           "compatibility_versions": [{"version": "3"}, {"version": "x"}],
           "install_names": [{"targets": ["arm64-macos"], "name": "/b.dylib"}, {"name": "/c.dylib"}]},
           "tapi_tbd_version": 5})",
       "", "/b.dylib", "1.0.0", "3.0.0"},
      {"a version read as written, never as a number", "install-name: /a.dylib\ncurrent-version: 1.10\n", "",
       "/a.dylib", "1.10.0", "1.0.0"},
      {"the largest version a Mach-O file holds",
       "install-name: /a.dylib\ncurrent-version: 65535.255.255\ncompatibility-version: 01.002\n", "", "/a.dylib",
       "65535.255.255", "1.2.0"},
      {"versions absent default to 1.0", "--- !tapi-tbd-v3\ninstall-name: /a.dylib\n...\n", "", "/a.dylib", "1.0.0",
       "1.0.0"},
      {"format 5 versions absent or empty default to 1.0",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": "/a.dylib"}], "current_versions": []}})",
       "", "/a.dylib", "1.0.0", "1.0.0"},
      {"Foundation's current version is decorated, its compatibility version not",
       "--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos ]\n"
       "install-name: /System/Library/Frameworks/Foundation.framework/Versions/C/Foundation\n"
       "current-version: 1858.112\ncompatibility-version: 300\n...\n",
       "", "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", "1858.112.0 (>= 10.6)", "300.0.0"},
      {"an old Foundation in format 5",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names":
           [{"name": "/System/Library/Frameworks/Foundation.framework/Foundation"}],
           "current_versions": [{"version": "677.22"}]}})",
       "", "/System/Library/Frameworks/Foundation.framework/Foundation", "677.22.0 (10.5)", "1.0.0"},
      {"a name that only ends in Foundation is not decorated",
       "install-name: /usr/lib/libFoundation\ncurrent-version: 5\n", "", "/usr/lib/libFoundation", "5.0.0", "1.0.0"},
      {"an install name given through an alias",
       "--- !tapi-tbd-v3\nparent-umbrella: &umbrella /usr/lib/libSystem.B.dylib\ninstall-name: *umbrella\n...\n", "",
       "/usr/lib/libSystem.B.dylib", "1.0.0", "1.0.0"},
      {"CR LF line ends, a byte-order mark and comments",
       "\xEF\xBB\xBF# made by hand\r\n--- !tapi-tbd-v2\r\ninstall-name: /a.dylib # the name\r\ncurrent-version: "
       "3.1\r\n",
       "", "/a.dylib", "3.1.0", "1.0.0"},
  };
  for (const auto& c : cases) {
    FileRecord record;
    ASSERT_NO_THROW(textStubInfoFromData(c.text, kSource, c.wanted, record)) << c.name;
    EXPECT_EQ(record.id, c.id) << c.name;
    EXPECT_EQ(record.version, c.version) << c.name;
    EXPECT_EQ(record.compatibility, c.compatibility) << c.name;
    EXPECT_EQ(record.path, kSource) << c.name;
    ASSERT_TRUE(record.libraries) << c.name;
    EXPECT_TRUE(record.libraries->empty()) << c.name << ": a stub lists no libraries";
    EXPECT_EQ(record.kind, RecordKind::TextStub) << c.name;
    EXPECT_EQ(recordDictionary(record)->size(), 5u) << c.name;
  }
}

// An umbrella stub with its re-exported libraries inlined, in both syntaxes.
TEST(TextStub, AStubOfSeveralLibrariesGivesTheWantedOneElseTheFirst) {
  const std::string yaml =
      "--- !tapi-tbd\ntbd-version: 4\ntargets: [ arm64-macos ]\ninstall-name: /usr/lib/libSystem.B.dylib\n"
      "current-version: 1311\nreexported-libraries:\n  - targets: [ arm64-macos ]\n"
      "    libraries: [ /usr/lib/system/libcache.dylib, /usr/lib/system/libdyld.dylib ]\n...\n"
      "--- !tapi-tbd\ntbd-version: 4\ntargets: [ arm64-macos ]\ninstall-name: /usr/lib/system/libcache.dylib\n"
      "current-version: 85\n...\n"
      "--- !tapi-tbd\ntbd-version: 4\ntargets: [ arm64-macos ]\ninstall-name: /usr/lib/system/libdyld.dylib\n"
      "current-version: 960\ncompatibility-version: 2.1\n...\n";
  const std::string json = R"({"tapi_tbd_version": 5,
      "main_library": {"install_names": [{"name": "/usr/lib/libSystem.B.dylib"}], "current_versions": [{"version": "1311"}]},
      "libraries": [
        {"install_names": [{"name": "/usr/lib/system/libcache.dylib"}], "current_versions": [{"version": "85"}]},
        {"install_names": [{"name": "/usr/lib/system/libdyld.dylib"}], "current_versions": [{"version": "960"}],
         "compatibility_versions": [{"version": "2.1"}]}]})";
  const struct {
    const char* wanted;
    std::string id, version, compatibility;
  } cases[] = {
      {"/usr/lib/system/libdyld.dylib", "/usr/lib/system/libdyld.dylib", "960.0.0", "2.1.0"},
      {"/usr/lib/system/libcache.dylib", "/usr/lib/system/libcache.dylib", "85.0.0", "1.0.0"},
      {"/usr/lib/libSystem.B.dylib", "/usr/lib/libSystem.B.dylib", "1311.0.0", "1.0.0"},
      {"/usr/lib/system/libnothere.dylib", "/usr/lib/libSystem.B.dylib", "1311.0.0", "1.0.0"},
      {"", "/usr/lib/libSystem.B.dylib", "1311.0.0", "1.0.0"},
  };
  for (const std::string* text : {&yaml, &json})
    for (const auto& c : cases) {
      FileRecord record;
      ASSERT_NO_THROW(textStubInfoFromData(*text, kSource, c.wanted, record)) << c.wanted;
      EXPECT_EQ(record.id, c.id) << c.wanted;
      EXPECT_EQ(record.version, c.version) << c.wanted;
      EXPECT_EQ(record.compatibility, c.compatibility) << c.wanted;
    }
}

TEST(TextStub, WhatIsNoStubSaysWhy) {
  const std::string deepFlow = "install-name: /a.dylib\nx: " + repeated("[", 100) + repeated("]", 100) + "\n";
  const std::string deepBlock = "install-name: /a.dylib\nx:\n" + repeated("- ", 100) + "a\n";
  const std::string deepJson = R"({"tapi_tbd_version": 5, "x": )" + repeated("[", 100) + repeated("]", 100) + "}";
  const struct {
    const char* name;
    std::string text;
    std::string fragment;
  } cases[] = {
      {"empty", "", " is empty"},
      {"only white space", " \n\t\r\n", " is empty"},
      {"only a comment", "# nothing here\n", " holds no library"},
      {"not YAML", "--- !tapi-tbd-v3\ninstall-name: /a.dylib\ncurrent-version: [ 1\n", ": not valid YAML at line 4"},
      {"a bad indentation", "install-name: /a.dylib\n  current-version: 1\n", ": not valid YAML at line 2"},
      {"no install name", "--- !tapi-tbd-v3\narchs: [ x86_64 ]\ncurrent-version: 1\n...\n", " has no install-name"},
      {"an empty install name", "install-name: ''\n", " has no install-name"},
      {"an install name without a value", "install-name:\n", " has no value for install-name"},
      {"an install name that is a list", "install-name: [ /a.dylib ]\n", ": install-name is not a text"},
      {"an install name that is a mapping", "install-name:\n  path: /a.dylib\n", ": install-name is not a text"},
      {"an install name through an alias of a list", "x: &l [ a ]\ninstall-name: *l\n", ": install-name is not a text"},
      {"an install name twice", "install-name: /a.dylib\ninstall-name: /b.dylib\n", " has install-name twice"},
      {"a list", "- install-name\n- /a.dylib\n", " is not a mapping of keys to values"},
      {"a single text", "libfoo\n", " is not a mapping of keys to values"},
      {"an unknown tag", "--- !tapi-tbd-v9\ninstall-name: /a.dylib\n",
       " has the tag \"!tapi-tbd-v9\", which is no text"},
      {"format 4 without its version", "--- !tapi-tbd\ninstall-name: /a.dylib\n", " has no tbd-version"},
      {"format 4 with another version", "--- !tapi-tbd\ntbd-version: 5\ninstall-name: /a.dylib\n",
       ": tbd-version \"5\" is not 4"},
      {"a later document without an install name",
       "--- !tapi-tbd-v3\ninstall-name: /a.dylib\n...\n--- !tapi-tbd-v3\narchs: [ x86_64 ]\n...\n",
       ": document 2 (line 4) has no install-name"},
      {"an empty later document", "--- !tapi-tbd-v3\ninstall-name: /a.dylib\n...\n---\n...\n",
       ": document 2 (line 4) is not a mapping"},
      {"four parts", "install-name: /a.dylib\ncurrent-version: 1.2.3.4\n",
       ": current-version \"1.2.3.4\" is not a version of one to three numbers within 65535.255.255"},
      {"a major part beyond 16 bits", "install-name: /a.dylib\ncurrent-version: 65536\n", "\"65536\" is not a version"},
      {"a minor part beyond 8 bits", "install-name: /a.dylib\ncompatibility-version: 1.256\n",
       ": compatibility-version \"1.256\" is not a version"},
      {"a patch part beyond 8 bits", "install-name: /a.dylib\ncurrent-version: 1.2.256\n",
       "\"1.2.256\" is not a version"},
      {"an empty part", "install-name: /a.dylib\ncurrent-version: 1..2\n", "\"1..2\" is not a version"},
      {"a trailing dot", "install-name: /a.dylib\ncurrent-version: '1.'\n", "\"1.\" is not a version"},
      {"a sign", "install-name: /a.dylib\ncurrent-version: -1\n", "\"-1\" is not a version"},
      {"letters", "install-name: /a.dylib\ncurrent-version: 1.2b\n", "\"1.2b\" is not a version"},
      {"a long number is quoted shortened", "install-name: /a.dylib\ncurrent-version: " + repeated("9", 100) + "\n",
       "\"" + repeated("9", 40) + "...\" is not a version"},
      {"an empty version", "install-name: /a.dylib\ncurrent-version: ''\n", "\"\" is not a version"},
      {"a version that is a list", "install-name: /a.dylib\ncurrent-version: [ 1, 2 ]\n",
       ": current-version is not a text"},
      {"nesting deeper than 64 levels", deepFlow, " nests deeper than 64 levels"},
      {"block nesting deeper than 64 levels", deepBlock, " nests deeper than 64 levels"},
      {"JSON nesting deeper than 64 levels", deepJson, " nests deeper than 64 levels"},
      {"not JSON", "{\"tapi_tbd_version\": 5,\n  \"main_library\": }\n", ": not valid JSON at line 2, column 19"},
      {"JSON with a byte that is not UTF-8", "{\"tapi_tbd_version\": 5, \"x\": \"\xff\"}",
       ": not valid JSON at line 1"},
      {"JSON with a number beyond a double", R"({"tapi_tbd_version": 1E400})",
       ": not valid JSON at line 1, column 26: a number out of range"},
      {"JSON without a format version", R"({"main_library": {"install_names": [{"name": "/a"}]}})",
       " has no tapi_tbd_version"},
      {"JSON of another format version", R"({"tapi_tbd_version": 4})", ": tapi_tbd_version \"4\" is not 5"},
      {"JSON with the format version as text", R"({"tapi_tbd_version": "5"})", ": tapi_tbd_version is not a number"},
      {"JSON with the format version as a list", R"({"tapi_tbd_version": [5]})", ": tapi_tbd_version is not a number"},
      {"JSON without a main library", R"({"tapi_tbd_version": 5})", " has no main_library"},
      {"JSON with a main library that is a list", R"({"tapi_tbd_version": 5, "main_library": []})",
       ": main_library is not an object"},
      {"JSON without install names", R"({"tapi_tbd_version": 5, "main_library": {}})",
       ": main_library has no install_names"},
      {"JSON with no install name in the list", R"({"tapi_tbd_version": 5, "main_library": {"install_names": []}})",
       ": main_library has no install_names"},
      {"JSON install names that are no list", R"({"tapi_tbd_version": 5, "main_library": {"install_names": "/a"}})",
       ": main_library.install_names is not an array"},
      {"JSON install names of texts", R"({"tapi_tbd_version": 5, "main_library": {"install_names": ["/a"]}})",
       ": main_library.install_names[0] is not an object"},
      {"JSON install name without its name",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"targets": []}]}})",
       ": main_library.install_names[0] has no name"},
      {"JSON install name that is a number",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": 5}]}})",
       ": main_library.install_names[0].name is not a string"},
      {"JSON version that is true",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": "/a"}], "current_versions": [{"version": true}]}})",
       ": main_library.current_versions[0].version is not a string"},
      {"JSON version entry without its version",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": "/a"}], "current_versions": [{}]}})",
       ": main_library.current_versions[0] has no version"},
      {"JSON version that is a list",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": "/a"}], "current_versions": [{"version": [1]}]}})",
       ": main_library.current_versions[0].version is not a string"},
      {"JSON version of four parts",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": "/a"}],
           "compatibility_versions": [{"version": "1.2.3.4"}]}})",
       ": compatibility_versions \"1.2.3.4\" is not a version"},
      {"JSON libraries that are no list",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": "/a"}]}, "libraries": {}})",
       ": libraries is not an array"},
      {"JSON library without install names",
       R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": "/a"}]},
           "libraries": [{"install_names": [{"name": "/b"}]}, {"current_versions": []}]})",
       ": libraries[1] has no install_names"},
      {"a list in brackets, which is read as YAML", "[ {\"tapi_tbd_version\": 5} ]", " is not a mapping"},
  };
  for (const auto& c : cases) {
    const std::string message = failureOf(c.text);
    EXPECT_EQ(message.rfind("text stub " + kSource, 0), 0u) << c.name << ": " << message;
    EXPECT_NE(message.find(c.fragment), std::string::npos) << c.name << ": " << message;
  }
}

TEST(TextStub, NestingUpToTheBoundIsRead) {
  // The mapping at the top is the first level.
  const std::string at = "install-name: /a.dylib\nx: " + repeated("[", 63) + repeated("]", 63) + "\n";
  const std::string past = "install-name: /a.dylib\nx: " + repeated("[", 64) + repeated("]", 64) + "\n";
  EXPECT_EQ(failureOf(at), "");
  EXPECT_NE(failureOf(past).find(" nests deeper than 64 levels"), std::string::npos);
}

// As tapi writes a large framework: long lists of symbols in brackets, wrapped over many lines,
// in several documents. The parser reports nodes all the way through such lists.
TEST(TextStub, ALargeStubIsRead) {
  std::string symbols;
  for (int i = 0; i < 40000; ++i) {
    symbols += (i == 0 ? "" : i % 4 == 0 ? ",\n                       " : ", ");
    symbols += "_symbol_number_" + std::to_string(i);
  }
  std::string text;
  for (const char* name : {"/System/Library/Frameworks/Big.framework/Big", "/usr/lib/libbig.dylib"})
    text += std::string("--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos, arm64-macos ]\ninstall-name: ") +
            name + "\ncurrent-version: 12.5\nexports:\n  - targets: [ x86_64-macos, arm64-macos ]\n    symbols: [ " +
            symbols + " ]\n    objc-classes: [ " + symbols + " ]\n...\n";
  ASSERT_GT(text.size(), 4u << 20);
  FileRecord record;
  textStubInfoFromData(text, kSource, "/usr/lib/libbig.dylib", record);
  EXPECT_EQ(record.id, "/usr/lib/libbig.dylib");
  EXPECT_EQ(record.version, "12.5.0");
}

// The YAML parser keeps every token it cannot hand on yet, which one long line of brackets
// can make gigabytes of; it is stopped once it reads far past the last node it reported.
TEST(TextStub, TheYamlParserIsNotLetReadFarAhead) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"brackets", "install-name: /a.dylib\nx: " + repeated("[", 64) + repeated("{}", 200000) + "\n"},
      {"texts without commas", "install-name: /a.dylib\nx: [ " + repeated("\"a\" ", 100000) + "]\n"},
      {"lists in a list over many lines",
       "install-name: /a.dylib\nx: [ [\n" + repeated("  [], [],\n", 50000) + "] ]\n"},
      {"a long text", "install-name: /a.dylib\nx: " + std::string(300 * 1024, 'a') + "\n"},
  };
  for (const auto& c : cases)
    EXPECT_NE(failureOf(c.text).find(" KiB past line 2 hold no complete YAML node"), std::string::npos)
        << c.name << ": " << failureOf(c.text);
}

TEST(TextStub, AliasesAreNeverExpanded) {
  // Nine levels of nine aliases each stand for 9^9 (387 million) leaves, and an alias of a
  // long text would be copied as often as it is named; neither may cost more than its bytes.
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level < 9; ++level) {
    const std::string below = "*a" + std::to_string(level - 1);
    text +=
        "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [" + repeated(below + ", ", 8) + below + "]\n";
  }
  text += "long: &long /" + std::string(100000, 'l') + "\nmany: [" + repeated("*long, ", 100000) + "*long]\n";
  text += "install-name: /usr/lib/libfoo.dylib\ncurrent-version: 2\n";
  FileRecord record;
  textStubInfoFromData(text, kSource, "", record);
  EXPECT_EQ(record.id, "/usr/lib/libfoo.dylib");
}

TEST(TextStub, AStubThatFailsLeavesTheRecordAsItWas) {
  FileRecord record;
  record.path = "kept";
  EXPECT_THROW(textStubInfoFromData("install-name: /a.dylib\ncurrent-version: 1.2.3.4\n", kSource, "", record),
               MalformedTextStub);
  EXPECT_FALSE(record.id || record.version || record.libraries);
  EXPECT_EQ(record.path, "kept");
}

std::string fileFailureOf(const std::string& path) {
  FileRecord record;
  try {
    textStubInfoOfFile(path, "", record);
  } catch (const MalformedTextStub& failure) {
    EXPECT_TRUE(record.path.empty() && !record.id);
    return failure.what();
  }
  return "";
}

TEST(TextStub, ReadsAFile) {
  const std::string s = scratchRoot("TextStubFile");
  const std::string path = s + "/Foundation.framework/Foundation.tbd";
  writeFile(path,
            "--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos ]\n"
            "install-name: /System/Library/Frameworks/Foundation.framework/Versions/C/Foundation\n"
            "current-version: 1858.112\ncompatibility-version: 300\n...\n");
  FileRecord record;
  textStubInfoOfFile(path, "", record);
  EXPECT_EQ(record.path, path);
  EXPECT_EQ(record.id, "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation");
  EXPECT_EQ(record.version, "1858.112.0 (>= 10.6)");
  EXPECT_EQ(record.compatibility, "300.0.0");
}

TEST(TextStub, AFileOverSixteenMebibytesIsNotRead) {
  const std::string s = scratchRoot("TextStubLarge");
  constexpr std::uintmax_t kCap = 16 * 1024 * 1024;
  // Sparse: the size is looked at before anything is read.
  writeFile(s + "/over.tbd", "install-name: /a.dylib\n");
  std::filesystem::resize_file(s + "/over.tbd", kCap + 1);
  EXPECT_EQ(fileFailureOf(s + "/over.tbd"), "text stub " + s + "/over.tbd is larger than 16 MiB");
  // At the cap, a file is read; a JSON stub padded with blanks is quick to read.
  const std::string stub = R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": "/a.dylib"}]}})";
  writeFile(s + "/at.tbd", stub + std::string(kCap - stub.size(), ' '));
  EXPECT_EQ(fileFailureOf(s + "/at.tbd"), "");
  std::filesystem::remove_all(s);
}

TEST(TextStub, WhatIsNoRegularFileIsNotOpened) {
  const std::string s = scratchRoot("TextStubNotAFile");
  // A FIFO with no writer: opening it for reading in the ordinary way would wait for ever.
  ASSERT_EQ(mkfifo((s + "/fifo.tbd").c_str(), 0644), 0);
  std::filesystem::create_directories(s + "/folder.tbd");
  EXPECT_EQ(fileFailureOf(s + "/fifo.tbd"), "text stub " + s + "/fifo.tbd is a FIFO");
  EXPECT_EQ(fileFailureOf(s + "/folder.tbd"), "text stub " + s + "/folder.tbd is a directory");
  EXPECT_EQ(fileFailureOf(s + "/missing.tbd"),
            "text stub " + s + "/missing.tbd cannot be read: No such file or directory");
}

}  // namespace
}  // namespace obrelle
