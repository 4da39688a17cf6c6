// Ordering paths by their file names, as the results list their files.
#pragma once

#include <string_view>

namespace obrelle {

// Compares the last path components by character code, case-sensitive: negative, zero or
// positive. Two paths that end in the same name compare as the same.
int compareLastPathComponent(std::string_view path, std::string_view other);

}  // namespace obrelle
