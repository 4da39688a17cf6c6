/*
 * Exercises the value type and the array and dictionary built on it, mostly through their sharing
 * rules. Arrays and dictionaries are held by reference, so a change made through one holder shows
 * in the others until a deep copy separates them. Other tests cover collecting several values
 * under one key, equality across kinds, dotted key paths, merging and the printed text form.
 */
#include <gtest/gtest.h>

#include "foundation/InfoValue.h"

namespace obrelle {
namespace {

TEST(AddMultipleToKey, FirstValueStaysPlainThenBecomesArrayInOrderOfAdding) {
  InfoDictionary d;
  d.addObject("a", "error");
  // A single value is not wrapped in an array, so code reading such a key must handle both the
  // plain and the array form.
  ASSERT_TRUE(d.objectForKey("error")->isString());
  EXPECT_EQ(*d.stringForKey("error"), "a");

  d.addObject("b", "error");
  InfoArrayRef findings = d.arrayForKey("error");
  ASSERT_TRUE(findings);
  EXPECT_EQ(*findings, (InfoArray{"a", "b"}));

  d.addObject("a", "error");  // no duplicate check
  EXPECT_EQ(*d.arrayForKey("error"), (InfoArray{"a", "b", "a"}));
  EXPECT_EQ(d.arrayForKey("error"), findings) << "later adds append to the same array in place";
}

TEST(AddMultipleToKey, AppendingToASharedArrayShowsInEveryHolder) {
  auto shared = InfoArray::make();
  shared->append("x");
  InfoDictionary one, two;
  one.setObject(shared, "comment");
  two.setObject(shared, "comment");

  // The key already holds an array, so the add appends to that very array. The other dictionary
  // sees "y" without being touched; a caller that needs its own list must copy first.
  one.addObject("y", "comment");

  EXPECT_EQ(*two.arrayForKey("comment"), (InfoArray{"x", "y"}));
}

TEST(AddMultipleToKey, AnyValueKindCanBeAdded) {
  InfoDictionary d;
  d.addObject(InfoValue::integer(1), "k");
  auto nested = InfoDictionary::make();
  d.addObject(nested, "k");
  const InfoArrayRef both = d.arrayForKey("k");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->at(0), InfoValue::integer(1));
  // Compares references: the nested dictionary is stored as itself, not as a copy.
  EXPECT_EQ(both->at(1).dictionary(), nested);
}

TEST(InfoValue, ArraysAndDictionariesAreSharedByReference) {
  auto libraries = InfoArray::make();
  InfoDictionary a, b;
  a.setObject(libraries, "libraries");
  b.setObject(a.objectForKey("libraries")->array(), "libraries");  // a copy of the value, not the array

  b.arrayForKey("libraries")->append("/usr/lib/libz.dylib");

  EXPECT_EQ(a.arrayForKey("libraries")->size(), 1u);
}

TEST(InfoValue, DeepCopySharesNothing) {
  auto record = InfoDictionary::make();
  auto libraries = InfoArray::make();
  auto entry = InfoDictionary::make();
  entry->setObject("/usr/lib/libz.dylib", "path");
  libraries->append(entry);
  record->setObject(libraries, "libraries");

  auto copy = record->deepCopy();
  ASSERT_EQ(*copy, *record);
  // Changes the copy at two depths, a dictionary inside the array and the array itself. If either
  // level were still shared, the original entry would gain "error" or the original array would
  // grow to 2.
  copy->arrayForKey("libraries")->at(0).dictionary()->addObject("missing", "error");
  copy->arrayForKey("libraries")->append("x");

  EXPECT_FALSE(entry->contains("error"));
  EXPECT_EQ(libraries->size(), 1u);

  auto shallow = record->shallowCopy();
  EXPECT_EQ(shallow->arrayForKey("libraries"), libraries) << "a shallow copy shares nested values";
}

// Numbers compare by value across their signed, unsigned and real forms, so 2.0 equals 2. Text and
// booleans never equal a number here, even when they look alike. The pair -1 and UINT64_MAX has
// the same 64 bits, so a comparison by cast alone would wrongly match.
TEST(InfoValue, EqualityComparesKindAndContents) {
  EXPECT_EQ(InfoValue("6"), InfoValue(std::string("6")));
  EXPECT_NE(InfoValue("6"), InfoValue::integer(6));
  EXPECT_EQ(InfoValue::integer(420), InfoValue::unsignedInteger(420));
  EXPECT_NE(InfoValue::integer(-1), InfoValue::unsignedInteger(UINT64_MAX));
  EXPECT_EQ(InfoValue::real(2.0), InfoValue::integer(2));
  EXPECT_NE(InfoValue(true), InfoValue::integer(1));
}

TEST(InfoDictionary, KeyPathReachesIntoNestedDictionaries) {
  auto attributes = InfoDictionary::make();
  attributes->setObject(InfoValue::unsignedInteger(0644), "NSFilePosixPermissions");
  InfoDictionary record;
  record.setObject(attributes, "attributes");
  record.setObject("/usr/lib/libz.dylib", "path");

  const InfoValue* permissions = record.valueForKeyPath("attributes.NSFilePosixPermissions");
  ASSERT_TRUE(permissions && permissions->number());
  EXPECT_EQ(permissions->number()->asUnsigned(), 0644u);
  EXPECT_EQ(*record.valueForKeyPath("path")->string(), "/usr/lib/libz.dylib");

  // In turn: a missing last key, a missing first key, a step into a string, an empty last piece
  // and an empty path. Each gives null rather than an error.
  for (const char* absent : {"attributes.NSFileSize", "nothing.at.all", "path.deeper", "attributes.", ""})
    EXPECT_EQ(record.valueForKeyPath(absent), nullptr) << absent;
}

TEST(InfoDictionary, TakeValuesReplacesAndAdds) {
  InfoDictionary entry;
  entry.setObject("/usr/lib/libz.dylib", "path");
  entry.setObject("old", "cmd");
  InfoDictionary fields;
  fields.setObject("LC_LOAD_DYLIB", "cmd");
  fields.setObject("56", "cmdsize");

  // "cmd" exists on both sides and takes the incoming value, "cmdsize" is new, and "path" is
  // absent from the fields and stays.
  entry.takeValuesFromDictionary(fields);

  EXPECT_EQ(*entry.stringForKey("cmd"), "LC_LOAD_DYLIB");
  EXPECT_EQ(*entry.stringForKey("cmdsize"), "56");
  EXPECT_EQ(*entry.stringForKey("path"), "/usr/lib/libz.dylib");
}

TEST(InfoDictionary, DescriptionIsThePlatformTextForm) {
  InfoDictionary header;
  header.setObject("7", "cputype");
  header.setObject("0x85", "flags");
  InfoDictionary record;
  record.setObject(InfoDictionary::make(), "objc");
  record.setObject(std::make_shared<InfoDictionary>(header), "header");
  record.setObject("677.22.0 (10.5)", "version");
  record.setObject("", "empty");
  record.setObject(true, "isExecutable");
  // 1136073600 seconds after the Unix epoch is midnight UTC on 1 January 2006, printed below with
  // a +0000 offset.
  record.setObject(InfoDate{std::chrono::seconds(1136073600)}, "date");
  record.setObject(std::make_shared<InfoArray>(InfoArray{"a b", InfoValue::integer(-3)}), "list");
  record.setObject("say \"hi\"\n", "quoted");

  // Keys come out sorted, not in the order they were set. Text with spaces, quotes or nothing in
  // it is quoted and escaped, while 0x85 stays bare; true prints as 1, and an empty dictionary
  // still takes two lines.
  EXPECT_EQ(record.description(),
            "{\n"
            "    date = 2006-01-01 00:00:00 +0000;\n"
            "    empty = \"\";\n"
            "    header = {\n"
            "        cputype = 7;\n"
            "        flags = 0x85;\n"
            "    };\n"
            "    isExecutable = 1;\n"
            "    list = (\n"
            "        \"a b\",\n"
            "        -3\n"
            "    );\n"
            "    objc = {\n"
            "    };\n"
            "    quoted = \"say \\\"hi\\\"\\n\";\n"
            "    version = \"677.22.0 (10.5)\";\n"
            "}");
}

}  // namespace
}  // namespace obrelle
