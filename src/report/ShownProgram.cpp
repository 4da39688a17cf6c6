/*
 * Builds the renamed walk first, then applies the ignore rules and, unless its pointer is null,
 * the baseline to that walk's own files.
 */
#include "report/ShownProgram.h"

namespace obrelle::report {

ShownProgram::ShownProgram(WalkResult files, const ArchiveInputs& archives, const std::vector<IgnoreRule>& ignores,
                           const Baseline* baseline)
    : walk_(std::move(files), archives.shownName()) {
  applyIgnoreRules(walk_.files(), ignores, walk_.shownName());
  if (baseline) applyBaseline(walk_.files(), *baseline, walk_.shownName());
}

}  // namespace obrelle::report
