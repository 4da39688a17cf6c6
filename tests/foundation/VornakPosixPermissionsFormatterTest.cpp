/*
 * Checks the formatter in both directions: a number's low nine bits become text such as
 * "rwxr-xr-x", and nine characters of text become a number again. Reading is looser than writing,
 * since any character other than "-" sets its bit. Results and errors come back through optional
 * out-parameters, so the tests fill these beforehand to see what is cleared, replaced or left
 * alone.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "foundation/VornakPosixPermissionsFormatter.h"

namespace obrelle {
namespace {

TEST(VornakPosixPermissionsFormatter, NumberToText) {
  // 493 is 0755 in decimal, so the real 493.9 gives "rwxr-xr-x", while a string or date holding
  // 493 gives only dashes. In 0421 each group of three has one bit set: 4 is r, 2 is w and 1 is x.
  const struct {
    const char* what;
    std::optional<InfoValue> value;
    const char* text;
  } cases[] = {
      {"0755", InfoValue::unsignedInteger(0755), "rwxr-xr-x"},
      {"0644", InfoValue::unsignedInteger(0644), "rw-r--r--"},
      {"0", InfoValue::unsignedInteger(0), "---------"},
      {"0777", InfoValue::unsignedInteger(0777), "rwxrwxrwx"},
      {"each bit alone keeps its place", InfoValue::unsignedInteger(0421), "r---w---x"},
      {"set-user-id, set-group-id and sticky are not shown", InfoValue::unsignedInteger(07755), "rwxr-xr-x"},
      {"higher bits are not shown", InfoValue::unsignedInteger(0x1'0000'01EDull), "rwxr-xr-x"},
      {"a signed integer", InfoValue::integer(0640), "rw-r-----"},
      {"a real drops its fraction", InfoValue::real(493.9), "rwxr-xr-x"},
      {"a string is not a number", InfoValue("rwxr-xr-x"), "---------"},
      {"a numeric string is not a number either", InfoValue("493"), "---------"},
      {"a date is not a number", InfoValue(InfoDate(std::chrono::seconds(493))), "---------"},
      {"no value", std::nullopt, "---------"},
  };
  const VornakPosixPermissionsFormatter formatter;
  for (const auto& c : cases) {
    EXPECT_EQ(formatter.stringForObjectValue(c.value ? &*c.value : nullptr), c.text) << c.what;
  }
}

TEST(VornakPosixPermissionsFormatter, TextToNumber) {
  // Position decides the bit, from 0400 for the first character down to 0001 for the ninth. Length
  // is counted in UTF-16 units, so the four-byte character fills two places and sets both 0400 and
  // 0200, giving 0600.
  const struct {
    const char* text;
    std::uint64_t bits;
  } cases[] = {
      {"rwxr-xr-x", 0755},
      {"rw-r--r--", 0644},
      {"---------", 0},
      {"abcdefghi", 0777},  // only "-" clears a bit; the letters themselves don't matter
      {"r--------", 0400},
      {"--------x", 0001},
      {"rwsr-xr-t", 0755},                // s and t are plain set bits here, never the special bits
      {"rw\xC3\xA9r--r--", 0744},         // "é" is one character and sets its bit
      {"\xF0\x9F\x94\x92-------", 0600},  // a character beyond the basic plane counts twice
  };
  const VornakPosixPermissionsFormatter formatter;
  for (const auto& c : cases) {
    std::optional<InfoValue> value;
    // Starts out filled, so that finding it empty afterwards proves that success clears it.
    std::optional<std::string> error = "stale";
    ASSERT_TRUE(formatter.getObjectValue(&value, c.text, &error)) << c.text;
    EXPECT_FALSE(error.has_value()) << c.text;
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, InfoValue::unsignedInteger(c.bits)) << c.text;
    // Only the length is compared, because the text need not come back the same: "abcdefghi"
    // returns as "rwxrwxrwx".
    EXPECT_EQ(formatter.stringForObjectValue(&*value).size(), 9u);
  }
}

TEST(VornakPosixPermissionsFormatter, WrongLengthFailsAndLeavesTheValueAlone) {
  const VornakPosixPermissionsFormatter formatter;
  // The fourth text is nine bytes but only eight characters, and the last is nine code points but
  // ten UTF-16 units, so counting either bytes or code points would wrongly accept one of them.
  for (const char* text : {"rwx", "rwxr-xr-x-", "", "rw\xC3\xA9r--r-", "\xF0\x9F\x94\x92--------"}) {
    std::optional<InfoValue> value = InfoValue::unsignedInteger(0700);
    std::optional<std::string> error;
    EXPECT_FALSE(formatter.getObjectValue(&value, text, &error)) << text;
    EXPECT_EQ(error, std::optional<std::string>("must be 9 characters long")) << text;
    EXPECT_EQ(value, std::optional<InfoValue>(InfoValue::unsignedInteger(0700))) << text;

    // Repeated with a value of another kind and no error place: failure must still be reported and
    // the value kept.
    value = InfoValue("kept");
    EXPECT_FALSE(formatter.getObjectValue(&value, text, nullptr)) << "no place for the error: " << text;
    EXPECT_EQ(value, std::optional<InfoValue>(InfoValue("kept"))) << text;
  }
}

TEST(VornakPosixPermissionsFormatter, NoPlaceForTheValueSucceedsWithoutLooking) {
  const VornakPosixPermissionsFormatter formatter;
  std::optional<std::string> error = "stale";
  // The text has the wrong length, yet the call succeeds: with nowhere to put a value, the length
  // is not checked.
  EXPECT_TRUE(formatter.getObjectValue(nullptr, "far too long to be nine", &error));
  EXPECT_FALSE(error.has_value()) << "the error place is cleared first";
  EXPECT_TRUE(formatter.getObjectValue(nullptr, "", nullptr));
}

TEST(VornakPosixPermissionsFormatter, FormattedStringPassesTextThrough) {
  const VornakPosixPermissionsFormatter formatter;
  const std::string text = "rwxr-x---";
  EXPECT_EQ(formatter.formattedString(&text), text);
  EXPECT_EQ(formatter.formattedString(nullptr), "");
}

}  // namespace
}  // namespace obrelle
