/*
 * Checks that a failed parameter assertion throws with a fixed name and a reason quoting the
 * condition, and that InternalInconsistency hands back its message unchanged.
 */
#include <gtest/gtest.h>

#include "foundation/Exception.h"

namespace obrelle {
namespace {

int halve(int even) {
  // The condition's source text becomes part of the reason, so rewording it breaks the comparison
  // below.
  OBRELLE_PARAMETER_ASSERT(even % 2 == 0);
  return even / 2;
}

TEST(Exception, AssertionFailureNamesTheCondition) {
  EXPECT_EQ(halve(4), 2);
  try {
    halve(3);
    FAIL() << "no exception";
  } catch (const AssertionFailure& e) {
    EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
    EXPECT_EQ(e.reason(), "Invalid parameter not satisfying: even % 2 == 0");
  }
}

TEST(Exception, InternalInconsistencyCarriesItsReason) {
  const InternalInconsistency e("otool has changed it's output format");
  EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
  EXPECT_EQ(e.reason(), "otool has changed it's output format");
  EXPECT_STREQ(e.what(), "otool has changed it's output format");
}

}  // namespace
}  // namespace obrelle
