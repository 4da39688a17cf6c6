// One program's walk as the report shows it: each file under its archive's name, with the
// ignore rules and the baseline applied.
#pragma once

#include <vector>

#include "analysis/FindingIgnores.h"
#include "analysis/ShownWalk.h"
#include "report/ArchiveInputs.h"
#include "report/Baseline.h"

namespace obrelle::report {

class ShownProgram {
 public:
  // Files of archives are shown by the names archives give them now; the ignore rules and the
  // baseline (optional) are applied here, to those names.
  ShownProgram(WalkResult files, const ArchiveInputs& archives, const std::vector<IgnoreRule>& ignores,
               const Baseline* baseline);

  const ShownWalk& walk() const { return walk_; }

 private:
  ShownWalk walk_;
};

}  // namespace obrelle::report
