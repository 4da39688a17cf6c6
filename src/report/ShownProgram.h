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
  // archives must outlive this object; the ignore rules and the baseline (optional) are
  // applied here, to the names the files are shown under.
  ShownProgram(WalkResult files, const ArchiveInputs& archives, const std::vector<IgnoreRule>& ignores,
               const Baseline* baseline);

  // The keys of the files as shown, in order.
  std::vector<std::string> keys() const;
  // The file shown under shownKey; null for a key that is not shown.
  const WalkedFile* file(const std::string& shownKey) const;
  // A name as it is shown: a file of an archive under the archive's name.
  std::string shown(const std::string& name) const;
  // A result that holds only the file shown under shownKey, as the whole would hold it.
  InfoDictionaryRef fileResult(const std::string& shownKey) const;
  // Every file at once.
  InfoDictionaryRef whole() const;

 private:
  WalkResult files_;
  std::map<std::string, std::string> walkKeyOf_;  // shown key -> the walk's
  const ArchiveInputs& archives_;
};

}  // namespace obrelle::report
