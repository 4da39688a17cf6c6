#include "report/ShownProgram.h"

#include "analysis/WalkResultDictionary.h"

namespace obrelle::report {

ShownProgram::ShownProgram(WalkResult files, const ArchiveInputs& archives, const std::vector<IgnoreRule>& ignores,
                           const Baseline* baseline)
    : files_(std::move(files)), archives_(archives), baseline_(baseline) {
  for (const auto& [key, file] : files_) walkKeyOf_.emplace(archives_.shownAs(key), key);
  applyIgnoreRules(files_, ignores, [this](const std::string& name) { return archives_.shownAs(name); });
}

std::vector<std::string> ShownProgram::keys() const {
  std::vector<std::string> keys;
  keys.reserve(walkKeyOf_.size());
  for (const auto& [shown, key] : walkKeyOf_) keys.push_back(shown);
  return keys;
}

InfoDictionaryRef ShownProgram::prepared(InfoDictionaryRef result) const {
  result = archives_.shownUnderArchiveNames(result);
  if (baseline_) applyBaseline(*result, *baseline_);
  return result;
}

InfoDictionaryRef ShownProgram::fileResult(const std::string& shownKey) const {
  auto result = InfoDictionary::make();
  const auto key = walkKeyOf_.find(shownKey);
  if (key == walkKeyOf_.end()) return result;
  result->setObject(walkedFileDictionary(files_.at(key->second)), key->second);
  return prepared(result);
}

InfoDictionaryRef ShownProgram::whole() const { return prepared(walkResultDictionary(files_)); }

}  // namespace obrelle::report
