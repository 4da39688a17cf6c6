// Archives given to obrelle-report: each unpacked for the run (analysis/ArchiveUnpack.h), its
// programs found as a folder's, and its files shown under the archive's own name
// (analysis/ArchiveNames.h) in every rendering, ignore rule and baseline alike. The unpacked
// folders go with this object, or with the process when a signal ends it
// (analysis/TemporaryFolders.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ArchiveNames.h"
#include "analysis/ArchiveUnpack.h"

namespace obrelle::report {

class ArchiveInputs {
 public:
  // The folder the archive at path, given as shownAs, is unpacked into, for this object's
  // life; none when it is no archive. Raises PlatformException with what to do for an archive
  // of a kind that cannot be read (a disk image), or one refused while it was unpacked.
  // notice is told of each link that led out of the archive, which is left out.
  std::optional<std::string> unpack(const std::string& path, const std::string& shownAs,
                                    const std::function<void(const std::string&)>& notice);
  ShownName shownName() const { return names_.shownName(); }
  std::string shownAs(const std::string& path) const { return names_.shownAs(path); }

 private:
  std::vector<std::unique_ptr<UnpackedArchive>> unpacked_;
  ArchiveNames names_;
};

}  // namespace obrelle::report
