// What of the result the outline shows: rows whose path or found location holds a text
// (ignoring case), with "only findings" only rows with findings, and only rows whose worst
// finding is of a severity shown. A file row stays while a row beneath it shows. Also what
// is said about what is shown: its counts and its export.
#pragma once

#include <QSortFilterProxyModel>

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/ShownWalk.h"
#include "app/ResultRow.h"
#include "foundation/Records.h"

namespace obrelle {

// The severities whose rows show: a row is hidden when its worst finding's severity is not.
// "System library, not checked" rows are among the comments.
struct ShownSeverities {
  bool errors = true;
  bool warnings = true;
  bool comments = true;
  bool shows(Severity severity) const;
  bool all() const { return errors && warnings && comments; }
  // "error", "warning", "comment": the keys of the severities hidden, worst first.
  std::vector<std::string> hiddenKeys() const;
  bool operator==(const ShownSeverities&) const = default;
};

class ResultsFilterModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit ResultsFilterModel(QObject* parent = nullptr);

  // Answers whether the filter changed; a change is a reset.
  bool setFilter(const QString& text, bool findingsOnly);
  const QString& filterText() const { return text_; }
  bool findingsOnly() const { return findingsOnly_; }
  // Answers whether they changed; a change is a reset.
  bool setShownSeverities(const ShownSeverities& severities);
  const ShownSeverities& shownSeverities() const { return severities_; }
  bool isActive() const { return !text_.isEmpty() || findingsOnly_ || !severities_.all(); }

  // Whether row passes the filter: what the Tree view's filter asks too.
  bool acceptsRow(const ResultRow& row) const;

  // The keys of the shown files, in their order.
  std::vector<std::string> shownFileKeys() const;
  // The shown files, each with only its shown libraries and only the findings of the
  // severities shown, under their keys: what an export writes. Empty when nothing is shown.
  ShownWalk shownResult() const;
  // The counts of shownResult, as the export counts it: what the status bar says. Counted from
  // the rows shown, without copying anything.
  FindingCounts shownFindingCounts() const;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  QString text_;
  bool findingsOnly_ = false;
  ShownSeverities severities_;
};

}  // namespace obrelle
