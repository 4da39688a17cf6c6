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

bool ResultsFilterModel::acceptsItem(const InfoDictionary& item, Severity severity) const {
  if (findingsOnly_ && severity == Severity::None) return false;
  if (!severities_.shows(severity)) return false;
  if (text_.isEmpty()) return true;
  for (const char* key : {key::kPath, key::kResolvedPath})
    if (const std::string* text = item.stringForKey(key))
      if (displayString(*text).contains(text_, Qt::CaseInsensitive)) return true;
  return false;
}

bool ResultsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (!isActive()) return true;
  const InfoDictionary* record = ResultsModel::recordOf(sourceModel()->index(sourceRow, 0, sourceParent));
  return record != nullptr && acceptsItem(*record, severityOfItem(*record));
}

std::vector<std::string> ResultsFilterModel::shownFileKeys() const {
  std::vector<std::string> keys;
  for (int row = 0; row < rowCount(); ++row) keys.push_back(ResultsModel::itemOf(index(row, 0))->key());
  return keys;
}

namespace {

// A row shown for a row beneath it, or for a worse finding, may also hold findings of a
// severity that is not shown: they are not shown, so they are neither counted nor exported.
void removeHiddenFindings(InfoDictionary& item, const ShownSeverities& severities) {
  for (const Severity severity : kFindingSeverities)
    if (!severities.shows(severity)) {
      item.removeObjectForKey(severityKey(severity));
      item.removeObjectForKey(findingCodesKey(severity));
    }
}

}  // namespace

InfoDictionaryRef ResultsFilterModel::shownResult() const {
  auto shown = InfoDictionary::make();
  for (int row = 0; row < rowCount(); ++row) {
    const QModelIndex file = index(row, 0);
    const ResultItem& item = *ResultsModel::itemOf(file);
    if (!isActive()) {
      shown->setObject(InfoValue(item.record()), item.key());
      continue;
    }
    InfoDictionaryRef copy = item.record()->shallowCopy();
    removeHiddenFindings(*copy, severities_);
    if (item.record()->arrayForKey(key::kLibraries)) {
      auto kept = InfoArray::make();
      for (int i = 0; i < rowCount(file); ++i) {
        InfoDictionaryRef entry = ResultsModel::itemOf(index(i, 0, file))->record();
        if (!severities_.all()) {
          entry = entry->shallowCopy();
          removeHiddenFindings(*entry, severities_);
        }
        kept->append(InfoValue(entry));
      }
      copy->setObject(InfoValue(kept), key::kLibraries);
    }
    shown->setObject(InfoValue(copy), item.key());
  }
  return shown;
}

// Counted over the rows shown, as shownResult keeps them, without building it: this runs on
// every keystroke in the filter field.
FindingCounts ResultsFilterModel::shownFindingCounts() const {
  FindingCounts counts;
  auto add = [&](const InfoDictionary& item) {
    if (severities_.errors) counts.errors += item.countForKey(key::kError);
    if (severities_.warnings) counts.warnings += item.countForKey(key::kWarning);
    if (severities_.comments) counts.comments += item.countForKey(key::kComment);
    if (const InfoArrayRef accepted = item.arrayForKey(key::kIgnored)) counts.ignored += accepted->size();
  };
  for (int row = 0; row < rowCount(); ++row) {
    const QModelIndex file = index(row, 0);
    ++counts.files;
    add(*ResultsModel::itemOf(file)->record());
    for (int i = 0; i < rowCount(file); ++i) add(*ResultsModel::itemOf(index(i, 0, file))->record());
  }
  return counts;
}

}  // namespace obrelle
