#include "app/DependencyTreeFilterModel.h"

#include "app/DependencyTreeModel.h"
#include "app/ResultsFilterModel.h"

namespace obrelle {

DependencyTreeFilterModel::DependencyTreeFilterModel(const ResultsFilterModel& rules, QObject* parent)
    : QSortFilterProxyModel(parent), rules_(rules) {
  // A row stays while one beneath it is accepted, as in the outline.
  setRecursiveFilteringEnabled(true);
}

void DependencyTreeFilterModel::setTree(DependencyTreeModel* tree) {
  tree_ = tree;
  setSourceModel(tree);
}

void DependencyTreeFilterModel::refilter() { invalidate(); }

bool DependencyTreeFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (!rules_.isActive() || tree_ == nullptr) return true;
  return acceptsOwnRow(tree_->index(sourceRow, 0, sourceParent));
}

bool DependencyTreeFilterModel::acceptsOwnRow(const QModelIndex& treeIndex) const {
  const DependencyTreeItem* item = tree_ ? tree_->itemOf(treeIndex) : nullptr;
  return item != nullptr && rules_.acceptsRow(item->resultRow());
}

}  // namespace obrelle
