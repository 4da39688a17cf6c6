// Reading property-list files into dictionaries, and refusing what is not one.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/FileManager.h"
#include "foundation/FileTree.h"
#include "foundation/PropertyList.h"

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
  return InfoDate(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(secondsSinceUnixEpoch)));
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
  EXPECT_EQ(*info->objectForKey("List"), InfoValue(std::make_shared<InfoArray>(InfoArray{
                                             "a", InfoValue::unsignedInteger(1), InfoValue(InfoArray::make())})));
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

  for (const char* name :
       {"text", "empty", "array.plist", "string.plist", "broken.plist", "folder.plist", "fifo.plist", "missing.plist"})
    EXPECT_EQ(dictionaryWithContentsOfFile(s + "/" + name), nullptr) << name;
}

// Bytes already in memory, as a code signature embeds its entitlements: every form a file
// may take, and the same refusals.
TEST(PropertyList, BytesInMemoryReadAsAFilesDo) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "com.example.binary", plist_new_bool(1));
  const std::string binary = toBinary(root);
  plist_free(root);
  const std::vector<std::pair<std::string, std::vector<std::string>>> readable = {
      {"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>com.example.a</key><true/>"
       "<key>com.example.b</key><array/></dict></plist>",
       {"com.example.a", "com.example.b"}},
      {binary, {"com.example.binary"}},
      {"{ com.example.text = 1; }", {"com.example.text"}},
  };
  for (const auto& [bytes, keys] : readable) {
    const InfoDictionaryRef dictionary = dictionaryFromPropertyListBytes(bytes);
    ASSERT_TRUE(dictionary) << bytes;
    std::vector<std::string> found;
    for (const auto& entry : *dictionary) found.push_back(entry.first);
    EXPECT_EQ(found, keys);
  }
  for (const char* refused : {"", "<plist version=\"1.0\"><array/></plist>", "<plist><dict><key>a</key>"})
    EXPECT_EQ(dictionaryFromPropertyListBytes(refused), nullptr) << refused;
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

// Values written inline for the tables below.
InfoValue dict(std::initializer_list<std::pair<const char*, InfoValue>> entries) {
  auto dictionary = InfoDictionary::make();
  for (const auto& [key, value] : entries) dictionary->setObject(value, key);
  return InfoValue(dictionary);
}

InfoValue array(std::initializer_list<InfoValue> values) { return InfoValue(std::make_shared<InfoArray>(values)); }

// The dictionary read from a file that holds text, written as the index-th file of folder.
InfoDictionaryRef readText(const std::string& folder, std::size_t index, const std::string& text) {
  const std::string path = folder + "/" + std::to_string(index) + ".plist";
  writeFile(path, text);
  return dictionaryWithContentsOfFile(path);
}

TEST(PropertyList, OldTextFormReadsAsWritten) {
  const std::string s = scratchRoot("PropertyListText");
  const struct {
    std::string text;
    InfoValue expected;
  } cases[] = {
      {"{}", dict({})},
      {R"({
         CFBundleExecutable = Foo;
         CFBundleDocumentTypes = ({ CFBundleTypeExtensions = (txt, text); }, {}, ());
         Nested = { Inner = { Deep = x; }; };
       })",
       dict({{"CFBundleExecutable", "Foo"},
             {"CFBundleDocumentTypes",
              array({dict({{"CFBundleTypeExtensions", array({"txt", "text"})}}), dict({}), array({})})},
             {"Nested", dict({{"Inner", dict({{"Deep", "x"}})}})}})},
      // Bare strings stay strings: the form has no numbers or booleans.
      {"{ path = /usr/local/bin; id = org.example.Foo-Bar_2; odd = $+:.; version = 1.0; count = 42; flag = YES; }",
       dict({{"path", "/usr/local/bin"},
             {"id", "org.example.Foo-Bar_2"},
             {"odd", "$+:."},
             {"version", "1.0"},
             {"count", "42"},
             {"flag", "YES"}})},
      // Escapes; the bytes between quotes stay as they are, escapes give UTF-8.
      {R"({ "a key" = "t\tq\"b\\n\nr\r"; octal = "\101\102\7"; high = "\351"; unicode = "\U00e9\U20AC\Ud83d\Ude00";
            short = "\U41\U0041B"; lone = "\Ud800x"; other = "\'\q"; single = 'say "hi"'; empty = "";
            "" = "empty key"; )"
       "bytes = \"Gr\xC3\xBC\xC3\x9F\"; }",
       dict({{"a key", "t\tq\"b\\n\nr\r"},
             {"octal", "AB\a"},
             {"high", "\xEF\xBF\xBD"},
             {"unicode", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
             {"short", "AAB"},
             {"lone", "\xEF\xBF\xBDx"},
             {"other", "'q"},
             {"single", "say \"hi\""},
             {"empty", ""},
             {"bytes", "Gr\xC3\xBC\xC3\x9F"},
             {"", "empty key"}})},
      // Comments anywhere between tokens, but not inside strings.
      {"// head\r\n/* block */ { /* a */ a /* b */ = // to the end of the line\n b; /*\n more */ "
       "url = \"http://example.org/*x*/\"; p = a//b; } // tail",
       dict({{"a", "b"}, {"url", "http://example.org/*x*/"}, {"p", "a//b"}})},
      // Trailing separators, and the last ";" left out.
      {"{ a = (x, y,); b = {c = d}; e = f }", dict({{"a", array({"x", "y"})}, {"b", dict({{"c", "d"}})}, {"e", "f"}})},
      {"{a=b;c=(d,e);}", dict({{"a", "b"}, {"c", array({"d", "e"})}})},
      // Data is read past and left out with its key; in an array, the element goes.
      {"{ icon = <0fbd 7731 >; list = (a, <00>, b); name = n; none = <>; }",
       dict({{"list", array({"a", "b"})}, {"name", "n"}})},
      // A later key replaces an earlier one, even when the later value is data.
      {"{ a = 1; a = 2; b = x; b = <00>; }", dict({{"a", "2"}})},
      // A UTF-8 byte-order mark and leading whitespace.
      {"\xEF\xBB\xBF \n{ a = b; }\n", dict({{"a", "b"}})},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const InfoDictionaryRef info = readText(s, i, cases[i].text);
    ASSERT_TRUE(info) << cases[i].text;
    EXPECT_EQ(InfoValue(info), cases[i].expected) << cases[i].text << "\nread as " << info->description();
  }
}

TEST(PropertyList, MalformedOldTextGivesNone) {
  using namespace std::string_literals;
  const std::string s = scratchRoot("PropertyListTextMalformed");
  const std::string cases[] = {
      // unterminated strings and escapes
      R"({ a = "b; })",
      R"({ a = 'b; })",
      R"({ a = "b\)",
      R"({ "a = b; })",
      // unbalanced
      "{ a = b;",
      "{ a = (b, c; }",
      "{ a = { b = c; ); }",
      "{ a = b; }}",
      "{ a = b; ) }",
      "}",
      // missing "=" or separators, empty entries
      "{ a b; }",
      "{ a; }",
      "{ a = ; }",
      "{ = b; }",
      "{ a = b c = d; }",
      "{ a = b;; }",
      "{ a = (b c); }",
      "{ a = (,); }",
      "{ a = (b,,); }",
      "{ { } = b; }",
      "{ (a) = b; }",
      // not a dictionary at the top, or more after it
      "( a, b )",
      "\"a\"",
      "bare",
      "<00>",
      "CFBundleExecutable = Foo;",
      " \n\t",
      "// only a comment\n",
      "\xEF\xBB\xBF",
      "{ a = b; } c",
      "{} {}",
      // comments that never end
      "{ a = b; } /* tail",
      "{ /* a = b; }",
      // bad data
      "{ d = <0g>; }",
      "{ d = <abc>; }",
      "{ d = <00; }",
      // bad escapes
      R"({ a = "\U"; })",
      R"({ a = "\Uzz"; })",
      R"({ a = "\777"; })",
      // characters outside bare strings
      "{ a = b@c; }",
      "{ a = \xC3\xA9; }",
      "{ a = b\0c; }"s,
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(readText(s, i, cases[i]), nullptr) << cases[i];
}

TEST(PropertyList, OldTextNestsAsDeepAsTheOtherFormsAndNoDeeper) {
  const std::string s = scratchRoot("PropertyListTextDeep");
  // The top dictionary, then arrays one in another: the innermost at the given depth.
  const auto nested = [](std::size_t depth) {
    return "{ k = " + std::string(depth, '(') + std::string(depth, ')') + "; }";
  };
  const InfoDictionaryRef deepest = readText(s, 0, nested(256));
  ASSERT_TRUE(deepest);
  std::size_t depth = 0;
  for (InfoArrayRef inner = deepest->arrayForKey("k"); inner; inner = inner->empty() ? nullptr : inner->at(0).array())
    ++depth;
  EXPECT_EQ(depth, 256u);

  EXPECT_EQ(readText(s, 1, nested(257)), nullptr);
  EXPECT_EQ(readText(s, 2, "{ k = " + std::string(100000, '(')), nullptr);
  std::string dictionaries;
  for (int i = 0; i < 100000; ++i) dictionaries += "{a=";
  EXPECT_EQ(readText(s, 3, dictionaries), nullptr);
}

}  // namespace
}  // namespace obrelle
