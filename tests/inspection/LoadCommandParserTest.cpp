/*
 * Checks how two OTool parsers read load-command listings written out as string literals; no tool
 * is run. A listing goes through bytesOf as a span over the string's own bytes. What
 * loadCommandInfoFromData returns is flattened by filedOf into plain maps that can be compared
 * with a literal, while the vector from rpathsFromData is compared directly. The cases sit in
 * tables whose name column is printed when a row fails, so a new listing shape needs just one more
 * row.
 */
#include <gtest/gtest.h>

#include <map>

#include "inspection/ListingBytes.h"
#include "inspection/OTool.h"

namespace obrelle {
namespace {

using testing::bytesOf;
using Fields = std::map<std::string, std::string>;
using Filed = std::map<std::string, Fields>;  // the result: name -> the block's fields

// Copies the result into nested standard maps, so the order in which it is walked does not affect
// the comparison. An entry is made when its first field is copied: a block filed without fields
// would leave no trace here.
Filed filedOf(const OTool::LoadCommandBlocks& result) {
  Filed filed;
  for (const auto& [name, block] : result)
    for (const auto& [key, value] : block) filed[name][key] = value;
  return filed;
}

// The text ends in a line feed, so another "Load command" heading can be appended directly; one
// case below strips that last byte to show that it is not needed.
const char* const kDylibBlock =
    "Load command 11\n"
    "          cmd LC_LOAD_DYLIB\n"
    "      cmdsize 56\n"
    "         name /usr/lib/libSystem.B.dylib (offset 24)\n"
    "   time stamp 2 Thu Jan  1 00:00:02 1970\n"
    "      current version 1226.10.1\n"
    "compatibility version 1.0.0\n";

// A label of two words becomes a key joined by a slash, and the words of its value are joined the
// same way. The two spaces in "Jan  1" enclose an empty word, hence "Jan//1". The name loses its "
// (offset 24)".
const Fields kDylibFields = {{"cmd", "LC_LOAD_DYLIB"},
                             {"cmdsize", "56"},
                             {"name", "/usr/lib/libSystem.B.dylib"},
                             {"time/stamp", "2/Thu/Jan//1/00:00:02/1970"},
                             {"current/version", "1226.10.1"},
                             {"compatibility/version", "1.0.0"}};

TEST(LoadCommandParser, FilesNamedBlocksUnderTheirName) {
  const struct {
    const char* name;
    // An owning string, because bytesOf copies nothing: the bytes must stay alive while the parser
    // reads them.
    std::string listing;
    Filed expected;
  } cases[] = {
      {"a library block as the reference tool prints it",
       std::string("/tmp/app:\n") + kDylibBlock,
       {{"/usr/lib/libSystem.B.dylib", kDylibFields}}},
      {"without a final line feed",
       std::string(kDylibBlock).substr(0, std::string(kDylibBlock).size() - 1),
       {{"/usr/lib/libSystem.B.dylib", kDylibFields}}},
      {"blocks without a name are dropped; a dylinker has one",
       "Load command 0\n      cmd LC_SEGMENT_64\n  cmdsize 72\nLoad command 1\n          cmd LC_LOAD_DYLINKER\n"
       "      cmdsize 32\n         name /usr/lib/dyld (offset 12)\n",
       {{"/usr/lib/dyld", {{"cmd", "LC_LOAD_DYLINKER"}, {"cmdsize", "32"}, {"name", "/usr/lib/dyld"}}}}},
      {"a space in an install name cuts it",
       "Load command 0\n name /Library/My Stuff/libfoo.dylib (offset 24)\n",
       {{"/Library/My", {{"name", "/Library/My"}}}}},
      {"two name lines: filed under both, the field holds the second",
       "Load command 0\n name /a.dylib\n name /b.dylib\n",
       {{"/a.dylib", {{"name", "/b.dylib"}}}, {"/b.dylib", {{"name", "/b.dylib"}}}}},
      {"two blocks naming one library: the later wins",
       "Load command 0\n name /a.dylib\n cmdsize 1\nLoad command 1\n name /a.dylib\n cmdsize 2\n",
       {{"/a.dylib", {{"name", "/a.dylib"}, {"cmdsize", "2"}}}}},
      {"single words, blank and white-space lines change nothing",
       "Load command 0\n name /a.dylib\nword\n\n \t \r\n  lonely\n",
       {{"/a.dylib", {{"name", "/a.dylib"}}}}},
      {"a version label with nothing after it",
       "Load command 0\n name /a.dylib\n current version\n",
       {{"/a.dylib", {{"name", "/a.dylib"}, {"current/version", ""}}}}},
      {"section lines are ignored up to the next heading",
       "Load command 0\n cmd LC_SEGMENT\nSection\n name /not/a/library\n sectname __text\n"
       "Load command 1\n name /a.dylib\n",
       {{"/a.dylib", {{"name", "/a.dylib"}}}}},
      {"an indented heading is no heading",
       "Load command 0\n name /a.dylib\n  Load command 1\n",
       {{"/a.dylib", {{"name", "/a.dylib"}, {"Load", "command/1"}}}}},
      {"a Section line outside a block is ignored",
       "Section\nLoad command 0\n name /a.dylib\n",
       {{"/a.dylib", {{"name", "/a.dylib"}}}}},
      {"an rpath block has no name",
       "Load command 0\n          cmd LC_RPATH\n      cmdsize 32\n         path @loader_path/../lib (offset 12)\n",
       {}},
      {"text without any heading", "llvm-otool: error: '/x': not an object file\n", {}},
  };
  for (const auto& c : cases) {
    const auto result = OTool::loadCommandInfoFromData(bytesOf(c.listing));
    // A listing with text but no named block still gives a result, one without entries, as the
    // last two rows expect. The assertion also guards the dereference below.
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(filedOf(*result), c.expected) << c.name;
  }
}

// No bytes at all give no result, which differs from the empty result for text without a heading.
// Callers can tell the two apart.
TEST(LoadCommandParser, EmptyListingGivesNothing) { EXPECT_FALSE(OTool::loadCommandInfoFromData({})); }

TEST(LoadCommandParser, FieldsAfterTheNameLineBelongToTheBlock) {
  const auto result = OTool::loadCommandInfoFromData(bytesOf(kDylibBlock));
  ASSERT_TRUE(result);
  // The compatibility line comes three lines after the name line, so a block must go on taking
  // fields once it is filed. If the name were missing, the subscripts would yield an empty string
  // and the comparison would fail without a crash.
  EXPECT_EQ(filedOf(*result)["/usr/lib/libSystem.B.dylib"]["compatibility/version"], "1.0.0");
}

// The rpaths of a listing: every LC_RPATH block's "path", whole, in order, without the offset.
TEST(LoadCommandParser, RpathsAreTheLcRpathPathsInOrder) {
  // Unlike a "name" value, which is cut at its first space, a "path" value runs to the end of the
  // line, less one closing offset note. Of "(offset 9) (offset 12)" just the second goes, and
  // "(offset x)" stays because x is no number.
  const struct {
    const char* name;
    std::string listing;
    std::vector<std::string> expected;
  } cases[] = {
      {"two rpaths among other blocks, in the listing's order",
       std::string("/tmp/app:\n") + kDylibBlock +
           "Load command 12\n          cmd LC_RPATH\n      cmdsize 32\n         path @loader_path/../lib (offset 12)\n"
           "Load command 13\n          cmd LC_RPATH\n      cmdsize 32\n         path /usr/local/lib (offset 12)\n",
       {"@loader_path/../lib", "/usr/local/lib"}},
      {"spaces belong to the path; only the final offset note goes",
       "Load command 0\n cmd LC_RPATH\n path /My Stuff/lib (offset 9) (offset 12)\n",
       {"/My Stuff/lib (offset 9)"}},
      {"without an offset note the path is the whole rest",
       "Load command 0\n cmd LC_RPATH\n path /a (offset x)\n",
       {"/a (offset x)"}},
      {"duplicates stay",
       "Load command 0\n cmd LC_RPATH\n path /a\nLoad command 1\n cmd LC_RPATH\n path /a\n",
       {"/a", "/a"}},
      {"a path line of another command is no rpath",
       "Load command 0\n cmd LC_LOAD_DYLINKER\n path /usr/lib/dyld (offset 12)\n",
       {}},
      {"an rpath block without a path line gives nothing, and the next block starts afresh",
       "Load command 0\n cmd LC_RPATH\nLoad command 1\n cmd LC_SEGMENT_64\n path /not/an/rpath\n",
       {}},
      {"a path line in a section is no rpath", "Load command 0\n cmd LC_RPATH\nSection\n path /in/a/section\n", {}},
      {"bytes are kept", "Load command 0\n cmd LC_RPATH\n path /caf\xe9 (offset 12)\n", {"/caf\xe9"}},
      {"an empty listing", "", {}},
  };
  // Comparing vectors checks order and repeats as well as content. An empty listing gives an empty
  // vector here, not a missing result.
  for (const auto& c : cases) EXPECT_EQ(OTool::rpathsFromData(bytesOf(c.listing)), c.expected) << c.name;
}

}  // namespace
}  // namespace obrelle
