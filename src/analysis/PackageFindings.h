// The findings about what a wheel's tags or an npm package's cpu list promise and its Mach-O
// files do not hold.
#pragma once

#include "analysis/PackageRequirements.h"
#include "analysis/WalkedFile.h"

namespace obrelle {

// Adds to each record of a Mach-O file in one of the packages: wheel-tag-architecture for an
// architecture its wheel's tags name that it has no slice of, wheel-tag-minos for a slice
// that needs a newer macOS than they allow it, npm-cpu-architecture for an architecture of
// its package's cpu list that it has no slice of. Each slice's minimum comes from the record
// when the record holds every slice's, else from the file. Judged of the file, not of one
// architecture's walk: for the result that every architecture's walk makes together.
void addPackageFindings(WalkResult& walk, const PackageRequirements& requirements);

}  // namespace obrelle
