#include "report/ShownProgram.h"

#include "analysis/WalkResultDictionary.h"

namespace obrelle::report {

ShownProgram::ShownProgram(WalkResult files, const ArchiveInputs& archives, const std::vector<IgnoreRule>& ignores,
                           const Baseline* baseline)
    : walk_(std::move(files), archives.shownName()) {
  applyIgnoreRules(walk_.files(), ignores, walk_.shownName());
  if (baseline) applyBaseline(walk_.files(), *baseline, walk_.shownName());
}

InfoDictionaryRef ShownProgram::whole() const { return walkResultDictionary(walk_); }

}  // namespace obrelle::report
