// A program inspected whole: the walk and its analysis for each architecture of the main
// executable, merged into one result.
#pragma once

#include <string>
#include <vector>

#include "analysis/Walk.h"

namespace obrelle {

// The walk and the analysis together, for each architecture of the main executable (or
// only settings.architecture), merged into one result: a record per file; a finding that
// holds for some architectures only begins with their names ("arm64: ..."), and a library
// entry that only some slices list names them under "onlyArchitectures". Then the findings
// of settings.packageRequirements, on each file whole.
WalkResult inspectProgram(const std::vector<std::string>& paths, const WalkSettings& settings = {});

// The architectures of the file that path stands for: every slice of a universal file, the
// one of a thin file; none when it is no object file.
std::vector<std::string> architecturesOfObjectFile(const std::string& path);

}  // namespace obrelle
