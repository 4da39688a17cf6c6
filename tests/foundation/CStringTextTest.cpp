// The small readers of listing text that every parser shares.
#include <gtest/gtest.h>

#include "foundation/CStringText.h"

namespace obrelle {
namespace {

TEST(CStringText, TrimmedTakesTheCLocalesWhiteSpaceOnly) {
  const struct {
    std::string_view line;
    std::string_view expected;
  } cases[] = {
      {" \t\n\v\f\r x86_64 \r\n", "x86_64"},
      {"cputype 7", "cputype 7"},
      {"  a  b  ", "a  b"},
      {" \t ", ""},
      {"", ""},
      // Neither the file separator below the tab nor a byte of 128 or above is white space.
      {"\x1c"
       "a\x1c",
       "\x1c"
       "a\x1c"},
      {"\xa0"
       "a\x85",
       "\xa0"
       "a\x85"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimmed(c.line), c.expected) << testing::PrintToString(std::string(c.line));
}

TEST(CStringText, DecimalValueIsDigitsWithin32Bits) {
  const struct {
    std::string_view text;
    std::optional<std::uint32_t> expected;
  } cases[] = {
      {"0", 0},
      {"16777228", 16777228},
      {"4294967295", 4294967295u},
      {"007", 7},
      {"4294967296", std::nullopt},
      {"99999999999", std::nullopt},
      {"", std::nullopt},
      {"+7", std::nullopt},
      {"-7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"0x7", std::nullopt},
      {"7a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decimalValue(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace obrelle
