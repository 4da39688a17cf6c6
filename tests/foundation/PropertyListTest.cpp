// Reading property-list files into dictionaries, and refusing what is not one.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FileManager.h"
#include "FileTree.h"

namespace obrelle {
namespace {

using testing::scratchRoot;
using testing::writeFile;

std::string toBinary(plist_t root) {
  char* bytes = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bytes, &length);
  std::string result(bytes, length);
  std::free(bytes);
  return result;
}

InfoDate utc(int secondsSinceUnixEpoch) {
  return InfoDate(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(secondsSinceUnixEpoch)));
}

TEST(PropertyList, XmlValuesOfEveryKind) {
  const std::string s = scratchRoot("PropertyListXml");
  writeFile(s + "/Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>CFBundleExecutable</key><string>Foo &amp; Bar</string>
  <key>Count</key><integer>42</integer>
  <key>Negative</key><integer>-5</integer>
  <key>Ratio</key><real>2.5</real>
  <key>Yes</key><true/>
  <key>No</key><false/>
  <key>Built</key><date>2020-01-02T03:04:05Z</date>
  <key>Blob</key><data>AAEC</data>
  <key>List</key><array><string>a</string><integer>1</integer><data>AAEC</data><array/></array>
  <key>Nested</key><dict><key>Inner</key><string>deep</string></dict>
  <key>Empty</key><string></string>
</dict>
</plist>
)");
  const InfoDictionaryRef info = dictionaryWithContentsOfFile(s + "/Info.plist");
  ASSERT_TRUE(info);

  EXPECT_EQ(*info->stringForKey("CFBundleExecutable"), "Foo & Bar");
  EXPECT_EQ(*info->stringForKey("Empty"), "");
  EXPECT_EQ(*info->objectForKey("Count"), InfoValue::unsignedInteger(42));
  EXPECT_EQ(*info->objectForKey("Negative"), InfoValue::integer(-5));
  EXPECT_EQ(*info->objectForKey("Ratio"), InfoValue::real(2.5));
  EXPECT_EQ(*info->objectForKey("Yes"), InfoValue(true));
  EXPECT_EQ(*info->objectForKey("No"), InfoValue(false));
  EXPECT_EQ(*info->objectForKey("Built"), InfoValue(utc(1577934245)));
  // Data has no kind among the values; it is left out, in dictionaries and arrays alike.
  EXPECT_FALSE(info->contains("Blob"));
  EXPECT_EQ(*info->objectForKey("List"), InfoValue(std::make_shared<InfoArray>(
                                              InfoArray{"a", InfoValue::unsignedInteger(1), InfoValue(InfoArray::make())})));
  EXPECT_EQ(info->valueForKeyPath("Nested.Inner")->description(), "deep");
}

TEST(PropertyList, BinaryFilesReadAsXmlOnesDo) {
  const std::string s = scratchRoot("PropertyListBinary");
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "CFBundleExecutable", plist_new_string("FromBinary"));
  plist_dict_set_item(root, "Count", plist_new_uint(7));
  plist_dict_set_item(root, "Yes", plist_new_bool(1));
  plist_t list = plist_new_array();
  plist_array_append_item(list, plist_new_string("x"));
  plist_array_append_item(list, plist_new_real(0.25));
  plist_dict_set_item(root, "List", list);
  const std::string binary = toBinary(root);
  plist_free(root);
  ASSERT_EQ(binary.substr(0, 6), "bplist");
  writeFile(s + "/Info.plist", binary);

  const InfoDictionaryRef info = dictionaryWithContentsOfFile(s + "/Info.plist");
  ASSERT_TRUE(info);
  EXPECT_EQ(*info->stringForKey("CFBundleExecutable"), "FromBinary");
  EXPECT_EQ(*info->objectForKey("Count"), InfoValue::unsignedInteger(7));
  EXPECT_EQ(*info->objectForKey("Yes"), InfoValue(true));
  EXPECT_EQ(*info->objectForKey("List"), InfoValue(std::make_shared<InfoArray>(InfoArray{"x", InfoValue::real(0.25)})));

  // Cut short, the same bytes are no property list.
  writeFile(s + "/Truncated.plist", binary.substr(0, binary.size() / 2));
  EXPECT_EQ(dictionaryWithContentsOfFile(s + "/Truncated.plist"), nullptr);
}

TEST(PropertyList, WhatIsNoDictionaryFileGivesNone) {
  const std::string s = scratchRoot("PropertyListRefused");
  writeFile(s + "/text", "CFBundleExecutable = Foo;\n");
  writeFile(s + "/empty", "");
  writeFile(s + "/array.plist", "<plist version=\"1.0\"><array><string>a</string></array></plist>");
  writeFile(s + "/string.plist", "<plist version=\"1.0\"><string>a</string></plist>");
  writeFile(s + "/broken.plist", "<plist version=\"1.0\"><dict><key>a</key><string>b</dict>");
  std::filesystem::create_directories(s + "/folder.plist");
  // A FIFO with no writer: opening it for reading in the ordinary way would wait for ever.
  ASSERT_EQ(mkfifo((s + "/fifo.plist").c_str(), 0644), 0);

  for (const char* name : {"text", "empty", "array.plist", "string.plist", "broken.plist", "folder.plist",
                           "fifo.plist", "missing.plist"})
    EXPECT_EQ(dictionaryWithContentsOfFile(s + "/" + name), nullptr) << name;
}

TEST(PropertyList, AFileLargerThanAnyInformationListIsNotRead) {
  const std::string s = scratchRoot("PropertyListLarge");
  const std::string small = "<plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>";
  // The same list, padded with whitespace: readable just under the cap, refused above it.
  constexpr std::size_t kCap = 16 * 1024 * 1024;
  writeFile(s + "/under.plist", small + std::string(kCap - small.size(), '\n'));
  writeFile(s + "/over.plist", small + std::string(kCap - small.size() + 1, '\n'));
  EXPECT_TRUE(dictionaryWithContentsOfFile(s + "/under.plist"));
  EXPECT_EQ(dictionaryWithContentsOfFile(s + "/over.plist"), nullptr);
  std::filesystem::remove_all(s);
}

}  // namespace
}  // namespace obrelle
