// The programs of a folder: its roots, the files that no other file found in it loads, and
// the main executable of each bundle found in it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "analysis/Walk.h"

namespace obrelle {

// Called after each look at a file found: how many of them a walk has reached so far, how
// many were found, and the file just walked.
using FolderProgress = std::function<void(std::size_t reached, std::size_t found, const std::string& path)>;

// The programs among paths (a folder's Mach-O files, in path order): each file that no other
// of them loads, directly or through libraries, and each bundle's main executable
// (Name.ext/Contents/MacOS/Name, not a framework's) whoever loads it. In a cycle that nothing
// outside loads, the first file in path order is the program. Found by walking the files
// without the analysis, bundles' main executables first, each file once: the walks fill the
// file info cache, so the programs' own walks find their records there. A file whose walk
// fails is a program, so that its inspection says why. In path order.
std::vector<std::string> programsAmong(const std::vector<std::string>& paths, const WalkSettings& settings,
                                       const FolderProgress& progress = {});

// Whether path is the main executable of a bundle that is no framework.
bool isBundleMainExecutable(const std::string& path);

}  // namespace obrelle
