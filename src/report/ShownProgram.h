// One program's walk as the report shows it: each file under its archive's name, with the
// ignore rules and the baseline applied. A file's dictionary is made when it is asked for and
// let go after, so that the text report of a program of thousands of files never holds the
// dictionaries of them all.
#pragma once

#include <vector>

#include "analysis/FindingIgnores.h"
#include "analysis/ShownWalk.h"
#include "foundation/InfoValue.h"
#include "report/ArchiveInputs.h"
#include "report/Baseline.h"

namespace obrelle::report {

class ShownProgram {
 public:
  // archives must outlive this object; the ignore rules and the baseline (optional) are
  // applied here, to the names the files are shown under.
  ShownProgram(WalkResult files, const ArchiveInputs& archives, const std::vector<IgnoreRule>& ignores,
               const Baseline* baseline);

  const ShownWalk& walk() const { return walk_; }
  // Every file at once.
  InfoDictionaryRef whole() const;

 private:
  ShownWalk walk_;
};

}  // namespace obrelle::report
