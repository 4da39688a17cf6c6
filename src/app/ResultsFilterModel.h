// What of the result the outline shows: rows whose path or found location holds a text
// (ignoring case), and with "only findings" only rows with findings. A file row stays while
// a row beneath it shows. Also what is said about what is shown: its counts and its export.
#pragma once

#include <QSortFilterProxyModel>

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/InfoValue.h"
#include "foundation/Records.h"

namespace obrelle {

class ResultsFilterModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit ResultsFilterModel(QObject* parent = nullptr);

  // Answers whether the filter changed; a change is a reset.
  bool setFilter(const QString& text, bool findingsOnly);
  const QString& filterText() const { return text_; }
  bool findingsOnly() const { return findingsOnly_; }
  bool isActive() const { return !text_.isEmpty() || findingsOnly_; }

  // The keys of the shown files, in their order.
  std::vector<std::string> shownFileKeys() const;
  // The records of the shown files, each with only its shown library entries, under their
  // keys: what an export writes. Empty when nothing is shown.
  InfoDictionaryRef shownResult() const;
  // Counts of the findings on the shown rows.
  FindingCounts shownFindingCounts() const;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  bool matches(const InfoDictionary& item) const;

  QString text_;
  bool findingsOnly_ = false;
};

}  // namespace obrelle
