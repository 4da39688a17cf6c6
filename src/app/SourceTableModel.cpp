#include "app/SourceTableModel.h"

#include "app/Controller.h"
#include "app/DisplayString.h"

namespace obrelle {

SourceTableModel::SourceTableModel(Controller& controller, const QAbstractItemView* view, QStringList identifiers,
                                   QStringList titles, QObject* parent)
    : QAbstractTableModel(parent),
      controller_(controller),
      view_(view),
      identifiers_(std::move(identifiers)),
      titles_(std::move(titles)) {}

int SourceTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : controller_.numberOfRowsInTableView(view_);
}

int SourceTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(identifiers_.size());
}

QVariant SourceTableModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  switch (role) {
    case Qt::DisplayRole:
      return displayString(controller_.tableViewObjectValueForTableColumn(
          view_, identifiers_.at(index.column()).toStdString(), index.row()));
    case Qt::DecorationRole:  // the worst finding of the file's whole result
      if (index.column() != 0) return {};
      if (const Severity severity = controller_.tableViewSeverityForRow(index.row()); severity != Severity::None)
        return iconForSeverity(severity);
      return {};
    case Qt::ToolTipRole:  // the whole path, where a column shows only the name
      return displayString(controller_.tableViewObjectValueForTableColumn(view_, "path", index.row()));
    default:
      return {};
  }
}

QVariant SourceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles_.size()) return {};
  return titles_.at(section);
}

Qt::ItemFlags SourceTableModel::flags(const QModelIndex& index) const {
  // Files may be dropped on a row and on the empty space below the rows alike.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsDropEnabled;
}

// None named: the view would take every drag of a named type as soon as it enters, and a web
// address comes as a list of URLs too. canDropMimeData decides for each drag instead.
QStringList SourceTableModel::mimeTypes() const { return {}; }

Qt::DropActions SourceTableModel::supportedDropActions() const { return Qt::CopyAction; }

namespace {

// On a row, or after the last one.
DropOperation operationFor(const QModelIndex& parent) {
  return parent.isValid() ? DropOperation::On : DropOperation::Above;
}

}  // namespace

int SourceTableModel::dropRow(int row, const QModelIndex& parent) const {
  if (parent.isValid()) return parent.row();
  return row >= 0 ? row : rowCount();
}

bool SourceTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                       const QModelIndex& parent) const {
  // Only a copy: a file manager that proposes a move must never delete the dropped files.
  if (data == nullptr || action != Qt::CopyAction || Controller::filenamesFromPasteboard(*data).empty()) return false;
  return controller_.tableViewValidateDrop(view_, data, dropRow(row, parent), operationFor(parent)) == Qt::CopyAction;
}

bool SourceTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  // The drop is taken even when inspecting a file fails: the files before it are listed and
  // the failure is shown, as for any other command.
  controller_.runHandler(
      [&] { controller_.tableViewAcceptDrop(view_, data, dropRow(row, parent), operationFor(parent)); });
  return true;
}

}  // namespace obrelle
