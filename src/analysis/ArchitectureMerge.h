// One result from the walks of several architectures.
#pragma once

#include <string>
#include <vector>

#include "analysis/WalkedFile.h"

namespace obrelle {

// The result of each architecture's walk and analysis, in the order of architectures, as one:
// every file's record once (from the first walk that inspected it fully), with the "slices"
// of every walk that listed one of the file's slices; each finding once,
// as it is when it holds for every architecture, else led by the names of those it holds for
// ("arm64: ..."); library entries matched by install name and place, and an entry that only
// some slices list names them under "onlyArchitectures".
WalkResult mergedArchitectureResults(std::vector<WalkResult> results, const std::vector<std::string>& architectures);

}  // namespace obrelle
