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
      return displayString(
          controller_.tableViewObjectValueForTableColumn(view_, identifiers_.at(index.column()).toStdString(), index.row()));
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
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace obrelle
