/*
 * Holds the problems found in a shown walk as a flat table of code, file and text. Each new result
 * replaces the whole list inside a model reset, and cells are then read straight from that list.
 */
#include "app/ProblemsModel.h"

#include "app/DisplayString.h"
#include "app/Severity.h"

namespace obrelle {

ProblemsModel::ProblemsModel(QObject* parent) : QAbstractTableModel(parent) {}

void ProblemsModel::setResult(const ShownWalkRef& result, const std::string& mainExecutable) {
  // Worked out before the reset begins, so views wait only for the move; a null result empties the
  // table.
  std::vector<Problem> problems = result ? problemsOf(*result, mainExecutable) : std::vector<Problem>();
  beginResetModel();
  problems_ = std::move(problems);
  endResetModel();
}

// The pointer goes into the list, so it holds only until the next setResult; a row outside the
// list, such as -1, gives null.
const Problem* ProblemsModel::problemAt(int row) const {
  return row >= 0 && row < rowCount() ? &problems_[static_cast<std::size_t>(row)] : nullptr;
}

int ProblemsModel::rowCount(const QModelIndex& parent) const {
  // Cells have no children: only the invalid root index has rows.
  return parent.isValid() ? 0 : static_cast<int>(problems_.size());
}

int ProblemsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ProblemsModel::data(const QModelIndex& index, int role) const {
  // Another model's index, such as a proxy's, may number its rows differently, so it gets an empty
  // value.
  const Problem* problem = index.isValid() && index.model() == this ? problemAt(index.row()) : nullptr;
  if (problem == nullptr) return {};
  if (role == Qt::DecorationRole && index.column() == CodeColumn) return iconForSeverity(problem->severity);
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case CodeColumn:
      return role == Qt::ToolTipRole ? QString::fromLatin1(severityKey(problem->severity))
                                     : QString::fromStdString(problem->code);
    case SubjectColumn:
      return displayString(problem->subject);
    case TextColumn:
      return displayString(problem->text);
    default:
      return {};
  }
}

QVariant ProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case CodeColumn:
      return tr("Code");
    case SubjectColumn:
      return tr("File");
    case TextColumn:
      return tr("Problem");
    default:
      return {};
  }
}

}  // namespace obrelle
