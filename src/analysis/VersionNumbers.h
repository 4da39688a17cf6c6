// Versions as numbers, to compare the minimum systems of slices and what packages allow.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace obrelle {

// A version as listed ("13.0.1") as numbers without the trailing zeros, so that 11.0 and 11
// compare equal; none for a text that is not a version ("n/a").
std::optional<std::vector<unsigned long>> versionNumbers(const std::string& text);

}  // namespace obrelle
