// One program's walk as the report shows it: each file under its archive's name, with the
// ignore rules and the baseline applied. A file's dictionary is made when it is asked for and
// let go after, so that the text report of a program of thousands of files never holds the
// dictionaries of them all.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "analysis/FindingIgnores.h"
#include "analysis/WalkedFile.h"
#include "foundation/InfoValue.h"
#include "report/ArchiveInputs.h"
#include "report/Baseline.h"

namespace obrelle::report {

class ShownProgram {
 public:
  // archives and baseline (optional) must outlive this object.
  ShownProgram(WalkResult files, const ArchiveInputs& archives, const std::vector<IgnoreRule>& ignores,
               const Baseline* baseline);

  // The keys of the files as shown, in order.
  std::vector<std::string> keys() const;
  // A result that holds only the file shown under shownKey, as the whole would hold it.
  InfoDictionaryRef fileResult(const std::string& shownKey) const;
  // Every file at once.
  InfoDictionaryRef whole() const;

 private:
  InfoDictionaryRef prepared(InfoDictionaryRef result) const;

  WalkResult files_;
  std::map<std::string, std::string> walkKeyOf_;  // shown key -> the walk's
  const ArchiveInputs& archives_;
  const Baseline* baseline_;
};

}  // namespace obrelle::report
