/*
 * Chooses which findings and texts speak for a row that may hold a file, a library or both.
 * lookFindings picks one list to decide the look, while worstFindingTexts weighs both and does not
 * ask for shownAbove, so a file met again can still tell its findings there.
 */
#include "app/ResultRow.h"

#include <algorithm>

namespace obrelle {

namespace {

const std::vector<Finding> kNoFindings;

bool hasCounted(const std::vector<Finding>& findings, Severity severity) {
  for (const Finding& finding : findings)
    if (finding.severity == severity && isCounted(finding)) return true;
  return false;
}

}  // namespace

const std::vector<Finding>& ResultRow::lookFindings() const {
  if (library == nullptr) return file ? file->findings : kNoFindings;
  if (file == nullptr || shownAbove) return library->findings;
  // On a tie the library's own findings win: a warning on both sides gives the library's list, an
  // error in the file against that warning gives the file's.
  return worstSeverity(file->findings) > worstSeverity(library->findings) ? file->findings : library->findings;
}

std::vector<std::string> ResultRow::worstFindingTexts() const {
  const std::vector<Finding>* own = library ? &library->findings : nullptr;
  const std::vector<Finding>* files = file ? &file->findings : nullptr;
  Severity worst = Severity::None;
  for (const std::vector<Finding>* findings : {own, files})
    if (findings) worst = std::max(worst, worstSeverity(*findings));
  std::vector<std::string> texts;
  if (worst == Severity::None) return texts;
  // worst is above None here, so a row without a library must have a file, and files is not null.
  const std::vector<Finding>& chosen = own && hasCounted(*own, worst) ? *own : *files;
  for (const Finding& finding : chosen)
    if (finding.severity == worst && isCounted(finding)) texts.push_back(walk->shown(finding.text));
  return texts;
}

std::vector<std::string> ResultRow::filterTexts() const {
  if (library != nullptr) {
    std::vector<std::string> texts{walk->shown(library->installName())};
    // Only a library that was found has a path to search by.
    if (library->foundBy) texts.push_back(walk->shown(library->resolvedPath()));
    return texts;
  }
  return {file ? walk->shown(file->path()) : std::string()};
}

}  // namespace obrelle
