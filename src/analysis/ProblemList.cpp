/*
 * Flattens a shown walk into rows by going over the same ordered file list once per severity,
 * keeping the first finding for each pair of code and subject.
 */
#include "analysis/ProblemList.h"

#include <set>
#include <utility>

#include "analysis/FindingIgnores.h"

namespace obrelle {

std::vector<Problem> problemsOf(const ShownWalk& result, const std::string& mainExecutable) {
  std::vector<std::pair<std::string, const WalkedFile*>> files;
  if (const WalkedFile* main = result.file(mainExecutable)) files.emplace_back(mainExecutable, main);
  for (const auto& [key, file] : result.files())
    if (key != mainExecutable) files.emplace_back(key, &file);

  std::vector<Problem> problems;
  for (const Severity severity : {Severity::Error, Severity::Warning}) {
    // New for each severity, so a code and subject listed as an error can appear again as a
    // warning. Texts are not compared.
    std::set<std::pair<std::string, std::string>> seen;  // (code, subject)
    auto add = [&](const Finding& finding, const std::string& subject, const std::string& key, int entry) {
      // Left before seen is touched, so an ignored finding does not hide a later one that counts.
      if (finding.severity != severity || finding.ignored || finding.inBaseline) return;
      if (seen.insert({finding.code, subject}).second)
        problems.push_back({severity, finding.code, subject, result.shown(finding.text), key, entry});
    };
    for (const auto& [key, file] : files) {
      if (file->libraries)
        for (std::size_t i = 0; i < file->libraries->size(); ++i) {
          const WalkedLibrary& library = (*file->libraries)[i];
          const std::string subject = result.keyOf(library);
          for (const Finding& finding : library.findings) add(finding, subject, key, static_cast<int>(i));
        }
      // Parallel to file->findings: subjects[i] belongs to findings[i].
      const std::vector<std::string> subjects = findingSubjectsOfFile(*file, key, result.shownName());
      for (std::size_t i = 0; i < file->findings.size(); ++i) add(file->findings[i], subjects[i], key, -1);
    }
  }
  return problems;
}

}  // namespace obrelle
