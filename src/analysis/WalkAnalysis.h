// The findings about what a walk found.
#pragma once

#include <optional>
#include <string>

#include "analysis/Walk.h"
#include "foundation/InfoValue.h"

namespace obrelle {

// Adds errors, warnings and comments to the records of a walk and to their library
// entries, in place. exePath is the first walked path as given (it may be a bundle).
void analyseWalk(InfoDictionary& deepInfo, const std::optional<std::string>& exePath,
                 const WalkSettings& settings = {});

}  // namespace obrelle
