// The typed record and its one conversion to the dictionary that the reports are written from.
#include <gtest/gtest.h>

#include "foundation/FileRecordDictionary.h"

namespace obrelle {
namespace {

// The text is kept even when it gives no value. The whole text has to be a number that fits 64
// bits: 18446744073709551615 is read as UINT64_MAX, while one more leaves the value empty.
TEST(ListedNumber, KeepsTheTextAndReadsDecimalAndHexadecimal) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"6", 6},
      {"16777223", 16777223},
      {"0x00200085", 0x200085},
      {"0X1f", 0x1f},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"-1", std::nullopt},
      {"2\t3", std::nullopt},
      {" 6", std::nullopt},
  };
  for (const auto& c : cases) {
    const ListedNumber number = ListedNumber::fromText(c.text);
    EXPECT_EQ(number.text, c.text);
    EXPECT_EQ(number.value, c.value) << c.text;
  }
  // Comparing with a plain number goes by the value and not the spelling, so "0x6" equals 6. A
  // text without a value equals no such number, and the comparison is simply false.
  EXPECT_TRUE(ListedNumber::fromText("0x6") == 6u);
  EXPECT_FALSE(ListedNumber::fromText("six") == 6u);
}

// In Mach-O, 2 is an executable, 6 a dylib and 8 a bundle. An object file (1) and a debug-symbol
// file (10) are not loaded, and "x" shows that a header whose file type has no value counts as not
// loaded too.
TEST(FileRecord, LoadedCodeIsAProgramADylibOrABundle) {
  const struct {
    const char* filetype;
    bool loaded;
  } cases[] = {{"2", true}, {"6", true}, {"8", true}, {"1", false}, {"10", false}, {"x", false}};
  for (const auto& c : cases) {
    FileRecord record;
    // The header is optional and has to be filled before its file type is set through the arrow;
    // doing that on an empty optional is undefined.
    record.header = MachHeader{};
    record.header->filetype = ListedNumber::fromText(c.filetype);
    EXPECT_EQ(record.isLoadedCode(), c.loaded) << c.filetype;
  }
  EXPECT_FALSE(FileRecord{}.isLoadedCode()) << "no header";
}

// A record with every field, as the report's JSON shows it: each key where the inspection
// writes it, one value plain and several a list, findings beside their codes.
// The packed fields give back what they were made of, in order, whatever bytes the texts hold.
TEST(LoadCommandFields, KeepEveryFieldInOrder) {
  // The length 3 is needed because a string built from the bare literal would stop at the zero
  // byte and hold just "a". The pair of empty texts and the second "cmd" must survive as well.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"cmd", "LC_LOAD_WEAK_DYLIB"}, {"name", std::string("a\0b", 3)}, {"", ""}, {"cmd", "again"}};
  const LoadCommandFields packed(fields);
  std::vector<std::pair<std::string, std::string>> back;
  // The callback receives views, and emplace_back makes strings of them, so the list owns its
  // texts when it is compared.
  packed.forEach([&](std::string_view field, std::string_view value) { back.emplace_back(field, value); });
  EXPECT_EQ(back, fields);
  EXPECT_EQ(packed.find("cmd"), "LC_LOAD_WEAK_DYLIB") << "the first of a name";
  EXPECT_EQ(packed.find("name"), std::string_view("a\0b", 3));
  // "cmd" is present and is the start of "cmdsize", so a lookup that matched beginnings would
  // wrongly find something here.
  EXPECT_FALSE(packed.find("cmdsize"));
  EXPECT_TRUE(LoadCommandFields().empty());
}

TEST(FileRecordDictionary, EveryFieldUnderItsKey) {
  FileRecord record;
  record.path = "/x/libz.dylib";
  record.architectures = std::vector<std::string>{"x86_64", "arm64"};
  // The fourth member stays empty, and the header in the expected text accordingly has three keys.
  record.header = MachHeader{ListedNumber::fromText("16777223"), ListedNumber::fromText("3"),
                             ListedNumber::fromText("6"), std::nullopt};
  record.id = "/usr/lib/libz.1.dylib";
  record.version = "1.2.11";
  record.compatibility = "1.0.0";
  record.libraries = std::vector<LibraryEntry>{{"/usr/lib/libSystem.B.dylib", "1.0.0", "1.0.0",
                                                LoadCommandFields({{"cmd", "LC_LOAD_DYLIB"}, {"cmdsize", "56"}})}};
  record.objcFlags = "0x40";
  record.rpaths = std::vector<std::string>{"@loader_path"};
  // Two build versions become three parallel lists, platform, minos and sdk, matched by position:
  // the second entries are maccatalyst, 13.1 and 17.0.
  record.buildVersions = {{"macos", "10.15", "14.0"}, {"maccatalyst", "13.1", "17.0"}};
  // A slice's single build version gives plain values under the architecture's name, apart from
  // the lists at the top level.
  record.listedSlice = ListedSlice{"x86_64", {{"macos", "10.15", "14.0"}}};
  record.isExecutable = false;
  // The warning between the two errors checks the grouping: the errors become the list first,
  // third in the order added, with their codes in the same order, and the lone warning stays a
  // plain string.
  record.addFinding(Severity::Error, code::kNotMachO, "first");
  record.addFinding(Severity::Warning, code::kPermissions, "second");
  record.addFinding(Severity::Error, code::kIdentity, "third");
  // The last member, true, sends this finding to the "ignored" list with its code, severity and
  // text, so no "comment" key appears.
  record.findings.push_back({"accepted", code::kOldLibrary, Severity::Comment, true});

  const InfoDictionaryRef d = recordDictionary(record);
  EXPECT_EQ(d->description(), R"({
    architectures = (
        x86_64,
        arm64
    );
    compatibility = 1.0.0;
    error = (
        first,
        third
    );
    errorCodes = (
        not-macho,
        identity
    );
    header = {
        cpusubtype = 3;
        cputype = 16777223;
        filetype = 6;
    };
    id = /usr/lib/libz.1.dylib;
    ignored = (
        {
            code = old-library;
            severity = comment;
            text = accepted;
        }
    );
    isExecutable = 0;
    libraries = (
        {
            cmd = LC_LOAD_DYLIB;
            cmdsize = 56;
            compatibility = 1.0.0;
            path = /usr/lib/libSystem.B.dylib;
            version = 1.0.0;
        }
    );
    minos = (
        10.15,
        13.1
    );
    objc = {
        flags = 0x40;
    };
    path = /x/libz.dylib;
    platform = (
        macos,
        maccatalyst
    );
    rpaths = (
        "@loader_path"
    );
    sdk = (
        14.0,
        17.0
    );
    slices = {
        x86_64 = {
            minos = 10.15;
            platform = macos;
            sdk = 14.0;
        };
    };
    version = 1.2.11;
    warning = second;
    warningCodes = permissions;
})");
}

TEST(FileRecordDictionary, WhatIsAbsentHasNoKey) {
  FileRecord record;
  record.path = "/x/notes.txt";
  EXPECT_EQ(recordDictionary(record)->description(), "{\n    path = /x/notes.txt;\n}");

  // This puts an empty vector into each optional, which must then be written as an empty list.
  record.libraries.emplace();
  record.rpaths.emplace();
  const InfoDictionaryRef d = recordDictionary(record);
  ASSERT_TRUE(d->arrayForKey("libraries"));
  EXPECT_TRUE(d->arrayForKey("libraries")->empty()) << "listed, and empty, is not absent";
  EXPECT_TRUE(d->arrayForKey("rpaths")->empty());
}

// Each walk adds its findings to a dictionary of its own: nothing of one reaches the record.
TEST(FileRecordDictionary, ADictionarySharesNothingThatCanChange) {
  FileRecord record;
  record.path = "/x/a";
  record.libraries = std::vector<LibraryEntry>{{"/b", "1.0.0", "1.0.0", {}}};
  FileAttributes attributes;
  attributes.posixPermissions = 0755;
  record.attributes = attributes;

  const InfoDictionaryRef first = recordDictionary(record);
  // The changes reach three places: the top level, a dictionary inside the libraries list, and the
  // nested attributes. A copy of the top level alone would let the last two leak into the next
  // dictionary.
  addFinding(*first, Severity::Error, code::kMissingLibrary, "gone");
  addFinding(*first->arrayForKey("libraries")->at(0).dictionary(), Severity::Warning, code::kOldLibrary, "old");
  first->dictionaryForKey("attributes")->setObject("changed", "NSFilePosixPermissions");

  const InfoDictionaryRef second = recordDictionary(record);
  EXPECT_FALSE(second->contains("error"));
  EXPECT_FALSE(second->arrayForKey("libraries")->at(0).dictionary()->contains("warning"));
  // Both literals are octal, so the number expected is 493, as set in the record, and not the text
  // "changed".
  EXPECT_EQ(second->valueForKeyPath("attributes.NSFilePosixPermissions")->number()->asUnsigned(), 0755u);
  EXPECT_TRUE(record.findings.empty());
}

}  // namespace
}  // namespace obrelle
