#include "app/OpenedArchives.h"

#include <algorithm>

#include "analysis/FileDatabase.h"

namespace obrelle {

namespace {

// An unpacked archive that takes the cache's records of its files along when it goes: no
// walk will read those files again, and a later folder may get the same name.
struct UnpackedFolder {
  std::shared_ptr<UnpackedArchive> archive;
  std::string folder;
  ~UnpackedFolder() { FileDatabase::sharedInstance().removeInfoUnder(folder); }
};

}  // namespace

std::string OpenedArchives::keep(const std::string& archive, std::shared_ptr<UnpackedArchive> unpacked) {
  const auto kept = std::find_if(opened_.begin(), opened_.end(),
                                 [&archive](const Opened& opened) { return opened.archive == archive; });
  if (kept != opened_.end()) letGo(kept);
  const std::string folder = names_.add(*unpacked, archive);
  auto owner = std::make_shared<UnpackedFolder>(UnpackedFolder{std::move(unpacked), folder});
  opened_.push_back({archive, folder, std::move(owner)});
  return folder;
}

std::optional<std::string> OpenedArchives::folderOf(const std::string& archive) const {
  for (const Opened& opened : opened_)
    if (opened.archive == archive) return opened.folder;
  return std::nullopt;
}

void OpenedArchives::keepOnlyThoseListed(const std::vector<std::string>& listed) {
  for (auto opened = opened_.begin(); opened != opened_.end();) {
    // The archive's files are listed as "archive!/...", which sort together; the archive's own
    // row is listed while its programs are looked for.
    const std::string prefix = opened->archive + "!/";
    const auto first = std::lower_bound(listed.begin(), listed.end(), prefix);
    if ((first != listed.end() && first->starts_with(prefix)) ||
        std::binary_search(listed.begin(), listed.end(), opened->archive)) {
      ++opened;
      continue;
    }
    opened = letGo(opened);
  }
}

std::vector<OpenedArchives::Opened>::iterator OpenedArchives::letGo(std::vector<Opened>::iterator opened) {
  names_.remove(opened->folder);
  return opened_.erase(opened);
}

OpenedArchives::Snapshot OpenedArchives::snapshot() const {
  Snapshot snapshot{names_, {}};
  for (const Opened& opened : opened_) snapshot.kept.push_back(opened.unpacked);
  return snapshot;
}

}  // namespace obrelle
