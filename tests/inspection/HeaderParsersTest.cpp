#include <gtest/gtest.h>

#include <map>

#include "foundation/FileRecordDictionary.h"
#include "inspection/OTool.h"

namespace obrelle {
namespace {

using Fields = std::map<std::string, std::string>;

Fields fieldsOf(const MachHeader& header) {
  Fields fields;
  const InfoDictionaryRef listed = headerDictionary(header);
  for (const auto& [key, value] : *listed) fields[key] = *value.string();
  return fields;
}

TEST(MachoHeaderFromString, ReadsTheFirstLineThatBeginsWith0x) {
  const struct {
    const char* name;
    const char* listing;
    Fields expected;
  } cases[] = {
      {"as the reference tool prints it",
       "/tmp/app:\nMach header\n      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n"
       " 0xfeedfacf 16777223          3  0x80           2    14       1344 0x00200085\n",
       {{"cputype", "16777223"}, {"cpusubtype", "3"}, {"filetype", "2"}, {"flags", "0x00200085"}}},
      {"single spaces",
       "0x1f 7 3 0x0 2 15 900 0x85",
       {{"cputype", "7"}, {"cpusubtype", "3"}, {"filetype", "2"}, {"flags", "0x85"}}},
      {"indentation, runs of spaces, CR LF",
       "heading\r\n \t  0x1f   7  3 0x0   6 15 900   0x85 \r\n",
       {{"cputype", "7"}, {"cpusubtype", "3"}, {"filetype", "6"}, {"flags", "0x85"}}},
      {"only the first header line counts",
       "0xfeedface 7 3 0x0 6 15 900 0x85\n0xfeedfacf 1 2 3 4 5 6 7\n",
       {{"cputype", "7"}, {"cpusubtype", "3"}, {"filetype", "6"}, {"flags", "0x85"}}},
      {"five fields: no flags", "0x1f 7 3 0x0 6", {{"cputype", "7"}, {"cpusubtype", "3"}, {"filetype", "6"}}},
      {"four fields: no file type either", "0x1f 7 3 0x0", {{"cputype", "7"}, {"cpusubtype", "3"}}},
      {"fields beyond eight are dropped",
       "0x1 2 3 4 5 6 7 8 9 10",
       {{"cputype", "2"}, {"cpusubtype", "3"}, {"filetype", "5"}, {"flags", "8"}}},
      {"a tab does not separate fields",
       "0x1 2\t3 4 5 6 7 8",
       {{"cputype", "2\t3"}, {"cpusubtype", "4"}, {"filetype", "6"}}},
      {"exactly 0x gives an empty header", "text\n0x\n", {}},
  };
  for (const auto& c : cases) {
    const auto header = OTool::machoHeaderFromString(c.listing);
    ASSERT_TRUE(header) << c.name;
    EXPECT_EQ(fieldsOf(*header), c.expected) << c.name;
  }
}

TEST(MachoHeaderFromString, NoHeaderLineGivesNothing) {
  for (const char* listing : {"", "\n\n", "/tmp/notes.txt: is not an object file\n", "Mach header\n 1x0\n  x0x1"})
    EXPECT_FALSE(OTool::machoHeaderFromString(listing)) << listing;
}

TEST(ObjCImageInfo, FlagsLineSelectionAndValue) {
  const struct {
    const char* name;
    const char* listing;
    const char* flags;  // null: no image-info dictionary
  } cases[] = {
      {"our tool's listing", "/tmp/x:\nContents of (__DATA,__objc_imageinfo) section\n  version 0\n    flags 0x40\n",
       "0x40"},
      {"the flag names stay", "  version 0\n    flags 0x40 OBJC_IMAGE_HAS_CATEGORY_CLASS_PROPERTIES",
       "0x40 OBJC_IMAGE_HAS_CATEGORY_CLASS_PROPERTIES"},
      {"the first flags line wins", "flags 0x2 RO_ROOT\n    flags 0x40\n", "0x2 RO_ROOT"},
      {"a longer word that starts with flags", "flagship 0x1\n", "0x1"},
      {"two spaces keep one", "    flags  0x40\n", " 0x40"},
      {"just the word", "\tflags\r\n", ""},
      {"no flags line", "/tmp/x:\n", nullptr},
      {"empty listing", "", nullptr},
      {"flags in the middle of a line", "  version 0 flags 0x1\n", nullptr},
  };
  for (const auto& c : cases) {
    const auto flags = OTool::objImageInfoFromListing(c.listing);
    if (c.flags == nullptr) {
      EXPECT_FALSE(flags) << c.name;
      continue;
    }
    EXPECT_EQ(flags, c.flags) << c.name;
  }
}

TEST(ObjCImageInfo, ValueIsEverythingAfterTheFirstSpace) {
  EXPECT_EQ(OTool::objImageInfoFromString("flags 0x0  two"), "0x0  two");
  EXPECT_EQ(OTool::objImageInfoFromString("flags"), "");
  EXPECT_EQ(OTool::objImageInfoFromString(""), "");
}

}  // namespace
}  // namespace obrelle
