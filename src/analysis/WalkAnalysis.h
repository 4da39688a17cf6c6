// The findings about what a walk found.
#pragma once

#include <optional>
#include <string>

#include "analysis/Walk.h"

namespace obrelle {

// Adds errors, warnings and comments to the files of a walk and to their libraries, in place. exePath is the first
// walked path as given (it may be a bundle).
void analyseWalk(WalkResult& walk, const std::optional<std::string>& exePath, const WalkSettings& settings = {});

}  // namespace obrelle
