// The Tree view's model: the result shown as the dependency tree, the main executable at the
// top and each library under the file that loads it, in load order. A file met again is a
// leaf that says it is shown above; a library that was not found is a leaf with its error.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "app/DependencyTreeItem.h"
#include "foundation/InfoValue.h"

namespace obrelle {

class DependencyTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // identifiers are key paths into the rows' values, one per column; titles are their headers.
  DependencyTreeModel(const QStringList& identifiers, QStringList titles, QObject* parent = nullptr);
  ~DependencyTreeModel() override;

  // roots are the keys of the files inspected, the main executable first; none shows nothing.
  void setResult(const InfoDictionaryRef& result, const std::vector<std::string>& roots);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The column whose identifier is this key path, or -1.
  int columnWithIdentifier(const std::string& identifier) const;

  // The item of an index of this model; null for any other.
  const DependencyTreeItem* itemOf(const QModelIndex& index) const;
  // Where the file of a row is shown in full: the row itself, or for a file met again its
  // first place. Invalid for an invalid index.
  QModelIndex firstPlaceOf(const QModelIndex& index) const;
  // The first place of the file under key; invalid when the tree does not show it.
  QModelIndex indexOfKey(const std::string& key) const;

 private:
  const DependencyTreeItem* itemAt(const QModelIndex& index) const;
  QModelIndex indexOfItem(const DependencyTreeItem* item, int column) const;

  std::vector<std::string> identifiers_;
  QStringList titles_;
  int pathColumn_ = -1;
  std::unique_ptr<DependencyTreeItem> root_;
};

}  // namespace obrelle
