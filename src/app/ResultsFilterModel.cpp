#include "app/ResultsFilterModel.h"

#include "app/DisplayString.h"
#include "app/ResultsModel.h"
#include "app/Severity.h"

namespace obrelle {

bool ShownSeverities::shows(Severity severity) const {
  switch (severity) {
    case Severity::Error:
      return errors;
    case Severity::Warning:
      return warnings;
    case Severity::Comment:
      return comments;
    case Severity::None:
      return true;
  }
  return true;
}

std::vector<std::string> ShownSeverities::hiddenKeys() const {
  std::vector<std::string> keys;
  for (const Severity severity : kFindingSeverities)
    if (!shows(severity)) keys.emplace_back(severityKey(severity));
  return keys;
}

ResultsFilterModel::ResultsFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
  // A row stays while one beneath it is accepted.
  setRecursiveFilteringEnabled(true);
}

bool ResultsFilterModel::setFilter(const QString& text, bool findingsOnly) {
  if (text == text_ && findingsOnly == findingsOnly_) return false;
  beginResetModel();
  text_ = text;
  findingsOnly_ = findingsOnly;
  endResetModel();
  return true;
}

bool ResultsFilterModel::setShownSeverities(const ShownSeverities& severities) {
  if (severities == severities_) return false;
  beginResetModel();
  severities_ = severities;
  endResetModel();
  return true;
}

bool ResultsFilterModel::acceptsRow(const ResultRow& row) const {
  const Severity severity = row.severity();
  if (findingsOnly_ && severity == Severity::None) return false;
  if (!severities_.shows(severity)) return false;
  if (text_.isEmpty()) return true;
  for (const std::string& text : row.filterTexts())
    if (displayString(text).contains(text_, Qt::CaseInsensitive)) return true;
  return false;
}

bool ResultsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (!isActive()) return true;
  const ResultItem* item = ResultsModel::itemOf(sourceModel()->index(sourceRow, 0, sourceParent));
  return item != nullptr && acceptsRow(item->resultRow());
}

std::vector<std::string> ResultsFilterModel::shownFileKeys() const {
  std::vector<std::string> keys;
  for (int row = 0; row < rowCount(); ++row) keys.push_back(ResultsModel::itemOf(index(row, 0))->key());
  return keys;
}

namespace {

// A row shown for a row beneath it, or for a worse finding, may also hold findings of a
// severity that is not shown: they are not shown, so they are neither counted nor exported.
void removeHiddenFindings(std::vector<Finding>& findings, const ShownSeverities& severities) {
  std::erase_if(findings,
                [&](const Finding& finding) { return isCounted(finding) && !severities.shows(finding.severity); });
}

}  // namespace

ShownWalk ResultsFilterModel::shownResult() const {
  const ResultsModel* outline = qobject_cast<const ResultsModel*>(sourceModel());
  if (!outline || !outline->result()) return {};
  WalkResult shown;
  for (int row = 0; row < rowCount(); ++row) {
    const QModelIndex file = index(row, 0);
    const ResultItem& item = *ResultsModel::itemOf(file);
    WalkedFile copy = *item.file();
    if (isActive()) {
      removeHiddenFindings(copy.findings, severities_);
      if (copy.libraries) {
        copy.libraries->clear();
        for (int i = 0; i < rowCount(file); ++i) {
          WalkedLibrary library = *ResultsModel::itemOf(index(i, 0, file))->library();
          removeHiddenFindings(library.findings, severities_);
          copy.libraries->push_back(std::move(library));
        }
      }
    }
    shown.emplace(item.key(), std::move(copy));
  }
  return outline->result()->withFiles(std::move(shown));
}

// Counted over the rows shown, as shownResult keeps them, without building it: this runs on
// every keystroke in the filter field.
FindingCounts ResultsFilterModel::shownFindingCounts() const {
  FindingCounts counts;
  auto add = [&](const std::vector<Finding>& findings) {
    for (const Finding& finding : findings) {
      if (finding.ignored) {
        ++counts.ignored;
        continue;
      }
      if (finding.inBaseline || !severities_.shows(finding.severity)) continue;
      switch (finding.severity) {
        case Severity::Error:
          ++counts.errors;
          break;
        case Severity::Warning:
          ++counts.warnings;
          break;
        case Severity::Comment:
          ++counts.comments;
          break;
        case Severity::None:
          break;
      }
    }
  };
  for (int row = 0; row < rowCount(); ++row) {
    const QModelIndex file = index(row, 0);
    ++counts.files;
    add(ResultsModel::itemOf(file)->file()->findings);
    for (int i = 0; i < rowCount(file); ++i) add(ResultsModel::itemOf(index(i, 0, file))->library()->findings);
  }
  return counts;
}

}  // namespace obrelle
