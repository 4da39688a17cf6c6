#include "report/ArchiveInputs.h"

namespace obrelle::report {

std::optional<std::string> ArchiveInputs::unpack(const std::string& path, const std::string& shownAs) {
  std::unique_ptr<UnpackedArchive> archive = unpackedArchiveAt(path);
  if (!archive) return std::nullopt;
  std::string folder = names_.add(*archive, shownAs);
  unpacked_.push_back(std::move(archive));
  return folder;
}

}  // namespace obrelle::report
