#include "analysis/ProblemList.h"

#include <set>
#include <utility>

#include "analysis/DependencyTree.h"
#include "analysis/FindingIgnores.h"

namespace obrelle {

std::vector<Problem> problemsOf(const InfoDictionary& result, const std::string& mainExecutable) {
  std::vector<std::string> keys;
  if (result.dictionaryForKey(mainExecutable)) keys.push_back(mainExecutable);
  for (const auto& [key, value] : result)
    if (key != mainExecutable && value.isDictionary()) keys.push_back(key);

  std::vector<Problem> problems;
  for (const Severity severity : {Severity::Error, Severity::Warning}) {
    std::set<std::pair<std::string, std::string>> seen;  // (code, subject)
    auto add = [&](const Finding& finding, const std::string& subject, const std::string& key, int entry) {
      if (seen.insert({finding.code, subject}).second)
        problems.push_back({severity, finding.code, subject, finding.text, key, entry});
    };
    for (const std::string& key : keys) {
      const InfoDictionaryRef record = result.dictionaryForKey(key);
      if (const InfoArrayRef libraries = record->arrayForKey(key::kLibraries))
        for (std::size_t i = 0; i < libraries->size(); ++i)
          if (const InfoDictionaryRef entry = libraries->at(i).dictionary()) {
            const std::string subject = keyOfLibraryEntry(*entry);
            for (const Finding& finding : findingsOf(*entry, severity)) add(finding, subject, key, static_cast<int>(i));
          }
      const std::vector<Finding> own = findingsOf(*record, severity);
      const std::vector<std::string> subjects = findingSubjectsOfRecord(*record, key, severity);
      for (std::size_t i = 0; i < own.size(); ++i) add(own[i], subjects[i], key, -1);
    }
  }
  return problems;
}

}  // namespace obrelle
