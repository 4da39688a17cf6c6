// The results outline's model: a thin adapter that asks the controller for children,
// values, colours and tooltips. Its items are the records themselves: an index's internal
// pointer is the InfoDictionary of a file or of one of its library entries.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

#include <string>
#include <unordered_map>
#include <vector>

#include "app/Controller.h"

class QAbstractItemView;

namespace obrelle {

class MasterOutlineModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // identifiers are key paths into the records, one per column; titles are their headers.
  MasterOutlineModel(Controller& controller, const QAbstractItemView* view, const QStringList& identifiers,
                     QStringList titles, QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The column whose identifier is this key path, or -1.
  int columnWithIdentifier(const std::string& identifier) const;
  const std::string& identifierOfColumn(int column) const { return identifiers_.at(static_cast<std::size_t>(column)); }

  static const InfoDictionary* itemOf(const QModelIndex& index) {
    return static_cast<const InfoDictionary*>(index.internalPointer());
  }

  // Bracket a change of the controller's master, as a reload of the view.
  void beginReload();
  void endReload();

 private:
  OutlineCell cellFor(const QModelIndex& index) const;

  Controller& controller_;
  const QAbstractItemView* view_;
  std::vector<std::string> identifiers_;
  QStringList titles_;
  // A library row's file row. The records don't point back to their holders, and a tree
  // model must answer every index's parent, so the rows are noted at each reload.
  std::unordered_map<const InfoDictionary*, int> parentRows_;
};

}  // namespace obrelle
