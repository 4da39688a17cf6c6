// Whether every symbol that each file of a walk imports is exported where the loader will
// look for it: the library its ordinal names, with what that library re-exports.
#pragma once

#include <optional>
#include <string>

#include "analysis/Walk.h"

namespace obrelle {

// Adds the symbol findings of one walk (one architecture) to its records and their library
// entries, and each file's missing imports under "missingSymbols". executableKey is the main
// executable's record key, when the walk has one. Libraries that were not found, system
// libraries that were not checked and files whose symbols cannot be read get no symbol
// findings: what could not be checked is never called missing.
void checkSymbolsOfWalk(WalkResult& walk, const std::optional<std::string>& executableKey,
                        const WalkSettings& settings);

}  // namespace obrelle
