// Reading a number out of text the way the platform's strings do.
#pragma once

#include <string_view>

namespace obrelle {

// Leading white space, an optional sign, then the leading decimal digits; 0 when there are
// none. Values beyond the int range are clamped to it rather than overflowing.
int intValue(std::string_view text);

}  // namespace obrelle
