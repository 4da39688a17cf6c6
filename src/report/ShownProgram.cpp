#include "report/ShownProgram.h"

#include "analysis/WalkResultDictionary.h"

namespace obrelle::report {

ShownProgram::ShownProgram(WalkResult files, const ArchiveInputs& archives, const std::vector<IgnoreRule>& ignores,
                           const Baseline* baseline)
    : files_(std::move(files)), archives_(archives) {
  for (const auto& [key, file] : files_) walkKeyOf_.emplace(archives_.shownAs(key), key);
  const ShownName shown = [this](const std::string& name) { return archives_.shownAs(name); };
  applyIgnoreRules(files_, ignores, shown);
  if (baseline) applyBaseline(files_, *baseline, shown);
}

const WalkedFile* ShownProgram::file(const std::string& shownKey) const {
  const auto key = walkKeyOf_.find(shownKey);
  return key == walkKeyOf_.end() ? nullptr : &files_.at(key->second);
}

std::string ShownProgram::shown(const std::string& name) const { return archives_.shownAs(name); }

std::vector<std::string> ShownProgram::keys() const {
  std::vector<std::string> keys;
  keys.reserve(walkKeyOf_.size());
  for (const auto& [shown, key] : walkKeyOf_) keys.push_back(shown);
  return keys;
}

InfoDictionaryRef ShownProgram::fileResult(const std::string& shownKey) const {
  auto result = InfoDictionary::make();
  const auto key = walkKeyOf_.find(shownKey);
  if (key == walkKeyOf_.end()) return result;
  result->setObject(walkedFileDictionary(files_.at(key->second)), key->second);
  return archives_.shownUnderArchiveNames(result);
}

InfoDictionaryRef ShownProgram::whole() const { return archives_.shownUnderArchiveNames(walkResultDictionary(files_)); }

}  // namespace obrelle::report
