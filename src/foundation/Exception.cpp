/*
 * Builds the reason text of a broken precondition from the condition's source text.
 */
#include "foundation/Exception.h"

namespace obrelle {

AssertionFailure::AssertionFailure(const std::string& condition)
    : PlatformException(kInternalInconsistencyException, "Invalid parameter not satisfying: " + condition) {}

}  // namespace obrelle
