// The Tree view's model: the result shown as the dependency tree, the main executable at the
// top and each library under the file that loads it, in load order. A file met again is a
// leaf that says it is shown above; a library that was not found is a leaf with its error.
#pragma once

#include <QStringList>

#include <string>
#include <vector>

#include "analysis/ShownWalk.h"
#include "app/DependencyTreeItem.h"
#include "app/TreeItemModel.h"

namespace obrelle {

class DependencyTreeModel : public TreeItemModel<DependencyTreeItem> {
  Q_OBJECT

 public:
  // identifiers are key paths into the rows' dictionaries, one per column; titles are their
  // headers.
  DependencyTreeModel(const QStringList& identifiers, QStringList titles, QObject* parent = nullptr);

  // roots are the shown keys of the files inspected, the main executable first; none shows
  // nothing. The model keeps result while it shows it.
  void setResult(const ShownWalkRef& result, const std::vector<std::string>& roots);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The item of an index of this model; null for any other.
  const DependencyTreeItem* itemOf(const QModelIndex& index) const;
  // Where the file of a row is shown in full: the row itself, or for a file met again its
  // first place. Invalid for an invalid index.
  QModelIndex firstPlaceOf(const QModelIndex& index) const;
  // The first place of the file under key; invalid when the tree does not show it.
  QModelIndex indexOfKey(const std::string& key) const;

 private:
  int pathColumn_ = -1;
  ShownWalkRef result_;
};

}  // namespace obrelle
