// The dependency tree: each library indented under the file that loads it, as tree-printing
// tools draw it.
#pragma once

#include <string>
#include <vector>

#include "analysis/ShownWalk.h"

namespace obrelle::report {

// roots are the keys of the walked files, the main executable first. A file is shown in full
// (how it was found or the paths tried, its findings, its own libraries) at its first place,
// and named with "(shown above)" and the findings of that one link at every later place.
// Records that no root reaches follow as roots of their own. The last line gives the counts,
// as the text report's does. colour writes the findings in the terminal's colours for their
// severity.
std::string treeReport(const ShownWalk& result, const std::vector<std::string>& roots, bool colour);

// Whether output to the file descriptor gets colours: only a terminal, and never when the
// environment sets NO_COLOR to anything.
bool colourForOutput(int fileDescriptor);

}  // namespace obrelle::report
