// Property lists read into dictionaries: XML and binary with libplist, the old text form with
// our own reader.
#pragma once

#include <string>
#include <string_view>

#include "foundation/InfoValue.h"

namespace obrelle {

// The top-level dictionary of a property-list file (XML, binary or the old text form); none
// when the file is missing, unreadable, not a property list, or has no dictionary at its top.
InfoDictionaryRef dictionaryWithContentsOfFile(const std::string& path);
// The same for property-list bytes already in memory, such as those a signature embeds.
InfoDictionaryRef dictionaryFromPropertyListBytes(std::string_view bytes);

}  // namespace obrelle
