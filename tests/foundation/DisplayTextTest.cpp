#include <gtest/gtest.h>

#include "foundation/DisplayText.h"

namespace obrelle {
namespace {

TEST(DisplayText, StrayBytesAndControlsAreEscapedAndUtf8Stays) {
  const struct {
    std::string bytes, json, shown;
  } cases[] = {
      {"/usr/lib/libz.dylib", "/usr/lib/libz.dylib", "/usr/lib/libz.dylib"},
      {"/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x94\x92", "/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x94\x92",
       "/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x94\x92"},
      {"/caf\xe9/lib", "/caf\\xE9/lib", "/caf\\xE9/lib"},
      // An overlong form, a surrogate, a sequence cut off at the end: bytes, not characters.
      {"\xc0\xaf", "\\xC0\\xAF", "\\xC0\\xAF"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
      {"ab\xe2\x82", "ab\\xE2\\x82", "ab\\xE2\\x82"},
      // Controls reach the JSON as they are (its own escapes take them) but never a terminal.
      {"a\x1b[2Jb\nc\x7f", "a\x1b[2Jb\nc\x7f", "a\\x1B[2Jb\\x0Ac\\x7F"},
      {"x\xc2\x9b"
       "1m",
       "x\xc2\x9b"
       "1m",
       "x\\xC2\\x9B1m"},
      {"\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},  // the first character after the C1 controls
      // A name's own backslash must not pass for the escape of a stray byte.
      {"a\\xE9\xe9\\", "a\\x5CxE9\\xE9\\x5C", "a\\x5CxE9\\xE9\\x5C"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8WithEscapedBytes(c.bytes), c.json) << c.bytes;
    EXPECT_EQ(displayText(c.bytes), c.shown) << c.bytes;
  }
}

}  // namespace
}  // namespace obrelle
