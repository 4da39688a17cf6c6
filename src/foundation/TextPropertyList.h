// Reading property lists in the old text form: `{ key = value; }`, `( a, b )`, quoted and
// bare strings, comments.
#pragma once

#include <string_view>

#include "foundation/InfoValue.h"

namespace obrelle {

// The dictionary at the top of text, with strings, arrays and dictionaries as they are
// written (the form has no numbers or booleans); data values are left out with their keys.
// None when the text is malformed, nests values deeper than deepestNesting below the top,
// or holds anything but one dictionary. text starts after any byte-order mark.
InfoDictionaryRef dictionaryFromTextPropertyList(std::string_view text, int deepestNesting);

}  // namespace obrelle
