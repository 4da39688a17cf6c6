#include "report/ArchiveInputs.h"

#include "foundation/Exception.h"

#include <filesystem>
#include <functional>

namespace obrelle::report {

namespace {

// text with each occurrence of folder, as a whole path or the start of one, replaced.
std::string replacedFolder(std::string text, const std::string& folder, const std::string& shown) {
  for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
    const std::size_t end = at + folder.size();
    if (end < text.size() && text[end] != '/') {
      at = end;
      continue;
    }
    text.replace(at, folder.size(), shown);
    at += shown.size();
  }
  return text;
}

InfoValue shownValue(const InfoValue& value, const std::function<std::string(const std::string&)>& shown) {
  if (const std::string* text = value.string()) return InfoValue(shown(*text));
  if (const InfoArrayRef array = value.array()) {
    auto copy = InfoArray::make();
    for (const InfoValue& element : *array) copy->append(shownValue(element, shown));
    return InfoValue(copy);
  }
  if (const InfoDictionaryRef dictionary = value.dictionary()) {
    auto copy = InfoDictionary::make();
    for (const auto& [key, element] : *dictionary) copy->setObject(shownValue(element, shown), shown(key));
    return InfoValue(copy);
  }
  return value;
}

}  // namespace

std::optional<std::string> ArchiveInputs::unpack(const std::string& path, const std::string& shownAs) {
  if (const std::optional<std::string> advice = unreadableArchiveAdvice(path))
    throw PlatformException("ArchiveRefused", *advice);
  if (!isArchiveFile(path)) return std::nullopt;
  std::unique_ptr<UnpackedArchive> archive = UnpackedArchive::unpack(path);
  // The walk names files by their canonical paths: so must the names shown for them.
  std::string folder = std::filesystem::canonical(archive->folder()).string();
  unpacked_.push_back(std::move(archive));
  names_.emplace_back(folder, shownAs + "!");
  return folder;
}

std::string ArchiveInputs::shownAs(const std::string& path) const {
  std::string shown = path;
  for (const auto& [folder, name] : names_) shown = replacedFolder(std::move(shown), folder, name);
  return shown;
}

InfoDictionaryRef ArchiveInputs::shownUnderArchiveNames(const InfoDictionaryRef& result) const {
  if (names_.empty() || !result) return result;
  return shownValue(InfoValue(result), [this](const std::string& text) { return shownAs(text); }).dictionary();
}

}  // namespace obrelle::report
