/*
 * Unpacks an archive, passes its outward links to notice, registers its names and holds it in
 * unpacked_ beside those from earlier calls.
 */
#include "report/ArchiveInputs.h"

namespace obrelle::report {

std::optional<std::string> ArchiveInputs::unpack(const std::string& path, const std::string& shownAs,
                                                 const std::function<void(const std::string&)>& notice) {
  std::unique_ptr<UnpackedArchive> archive = unpackedArchiveAt(path);
  if (!archive) return std::nullopt;
  for (const LinkOutside& link : archive->linksOutside()) notice(describeLinkOutside(shownAs, link));
  // Has to come before the push_back, whose move leaves archive null.
  std::string folder = names_.add(*archive, shownAs);
  unpacked_.push_back(std::move(archive));
  return folder;
}

}  // namespace obrelle::report
