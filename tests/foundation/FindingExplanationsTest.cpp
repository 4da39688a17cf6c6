/*
 * Checks the explanation text looked up for each finding code. One test walks the whole code list
 * for length and character set and tries unknown codes; the other looks for the literal commands a
 * reader would type.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/FindingExplanations.h"
#include "foundation/Records.h"

namespace obrelle {
namespace {

TEST(FindingExplanations, EveryCodeHasOnePlainParagraph) {
  for (const char* code : code::kAll) {
    SCOPED_TRACE(code);
    const auto text = explanationOfCode(code);
    ASSERT_TRUE(text.has_value());
    EXPECT_GT(text->size(), 80u);
    // Printed on terminals and written into roff: ASCII, one paragraph.
    for (const char c : *text) {
      // The range excludes newlines and tabs, which keeps the text to one paragraph; a backslash
      // would start a roff escape.
      EXPECT_TRUE(c >= ' ' && c < 0x7F) << "character " << int(c);
      EXPECT_NE(c, '\\');
    }
  }
  EXPECT_FALSE(explanationOfCode("no-such-code"));
  EXPECT_FALSE(explanationOfCode(""));
}

TEST(FindingExplanations, TheCommonFixesAreSpelledOut) {
  EXPECT_NE(explanationOfCode(code::kIdentity)->find("install_name_tool -id @rpath/libx.dylib libx.dylib"),
            std::string_view::npos);
  EXPECT_NE(explanationOfCode(code::kPermissions)->find("chmod 755 FILE"), std::string_view::npos);
  EXPECT_NE(explanationOfCode(code::kRpathMissing)->find("install_name_tool -add_rpath"), std::string_view::npos);
}

}  // namespace
}  // namespace obrelle
