#include "analysis/ArchiveNames.h"

#include <algorithm>
#include <filesystem>

#include "foundation/Exception.h"

namespace obrelle {

namespace {

// Whether text continues past at as a whole path component: it ends there, or a "/" follows.
bool endsComponent(const std::string& text, std::size_t at) { return at == text.size() || text[at] == '/'; }

// text with each occurrence of folder, as a whole path or the start of one, replaced.
std::string replacedFolder(std::string text, const std::string& folder, const std::string& shown) {
  for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
    const std::size_t end = at + folder.size();
    if (!endsComponent(text, end)) {
      at = end;
      continue;
    }
    text.replace(at, folder.size(), shown);
    at += shown.size();
  }
  return text;
}

}  // namespace

std::unique_ptr<UnpackedArchive> unpackedArchiveAt(const std::string& path, const std::atomic<bool>* cancelled) {
  if (const std::optional<std::string> advice = unreadableArchiveAdvice(path))
    throw PlatformException("ArchiveRefused", *advice);
  if (!isArchiveFile(path)) return nullptr;
  ArchiveLimits limits;
  limits.cancelled = cancelled;
  return UnpackedArchive::unpack(path, limits);
}

std::string ArchiveNames::add(const UnpackedArchive& archive, const std::string& archiveName) {
  // The walk names files by their canonical paths: so must the names shown for them.
  std::string folder = std::filesystem::canonical(archive.folder()).string();
  names_.push_back({folder, archiveName + "!"});
  return folder;
}

void ArchiveNames::remove(const std::string& folder) {
  std::erase_if(names_, [&folder](const Name& name) { return name.folder == folder; });
}

std::string ArchiveNames::shownAs(const std::string& text) const {
  std::string shown = text;
  for (const Name& name : names_) shown = replacedFolder(std::move(shown), name.folder, name.archive);
  return shown;
}

ShownName ArchiveNames::shownName() const {
  if (names_.empty()) return {};
  return [names = *this](const std::string& text) { return names.shownAs(text); };
}

const ArchiveNames::Name* ArchiveNames::nameOfShown(const std::string& shown) const {
  for (const Name& name : names_)
    if (shown.starts_with(name.archive) && endsComponent(shown, name.archive.size())) return &name;
  return nullptr;
}

std::string ArchiveNames::unpackedPath(const std::string& shown) const {
  const Name* name = nameOfShown(shown);
  return name ? name->folder + shown.substr(name->archive.size()) : shown;
}

std::optional<std::string> ArchiveNames::archiveOf(const std::string& shown) const {
  const Name* name = nameOfShown(shown);
  if (!name) return std::nullopt;
  return name->archive.substr(0, name->archive.size() - 1);
}

}  // namespace obrelle
