#include "app/DependencyTreeModel.h"

#include "analysis/DependencyTree.h"
#include "app/DisplayString.h"
#include "app/ResultCellData.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

// The items of the tree in the order the tree report prints it: each node under its parent.
std::unique_ptr<DependencyTreeItem> treeOf(const ShownWalkRef& result, const std::vector<std::string>& roots) {
  auto root = std::make_unique<DependencyTreeItem>();
  if (!result) return root;
  const std::vector<DependencyNode> nodes = dependencyTree(*result, roots);
  std::vector<DependencyTreeItem*> items;
  items.reserve(nodes.size());
  for (const DependencyNode& node : nodes) {
    DependencyTreeItem* parent = node.parent == DependencyNode::kNoParent ? root.get() : items[node.parent];
    DependencyTreeItem& item = parent->appendChild(node.key, *result, node.entry, node.record);
    if (node.shownAbove()) item.setFirstPlace(items[node.firstPlace]);
    items.push_back(&item);
  }
  return root;
}

}  // namespace

DependencyTreeModel::DependencyTreeModel(const QStringList& identifiers, QStringList titles, QObject* parent)
    : TreeItemModel(identifiers, std::move(titles), parent), pathColumn_(columnWithIdentifier(key::kPath)) {}

void DependencyTreeModel::setResult(const ShownWalkRef& result, const std::vector<std::string>& roots) {
  // The rows of the result shown before point into it: it goes after them.
  const ShownWalkRef before = std::move(result_);
  result_ = result;
  setRoot(treeOf(result_, roots));
}

QVariant DependencyTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const DependencyTreeItem& item = *itemAt(index);
  if (index.column() == pathColumn_) {
    if (role == Qt::DisplayRole) return displayString(item.label());
    // Where the file is, whatever name loaded it.
    if (role == Qt::ToolTipRole) return displayString(item.key());
  }
  return resultCellData(
      item.resultRow(), [&item]() -> const InfoDictionary& { return item.values(); },
      identifierOfColumn(index.column()), index.column() == 0, role);
}

const DependencyTreeItem* DependencyTreeModel::itemOf(const QModelIndex& index) const {
  return index.isValid() && index.model() == this ? itemAt(index) : nullptr;
}

QModelIndex DependencyTreeModel::firstPlaceOf(const QModelIndex& index) const {
  const DependencyTreeItem* item = itemOf(index);
  if (item == nullptr) return {};
  return indexOfItem(item->firstPlace() ? item->firstPlace() : item, index.column());
}

QModelIndex DependencyTreeModel::indexOfKey(const std::string& key) const {
  // Depth first, in the order of the rows: the first place comes before every later one.
  std::vector<const DependencyTreeItem*> stack{&root()};
  while (!stack.empty()) {
    const DependencyTreeItem* item = stack.back();
    stack.pop_back();
    if (item != &root() && item->key() == key && item->record())
      return indexOfItem(item->firstPlace() ? item->firstPlace() : item, 0);
    for (int row = item->childCount(); row-- > 0;) stack.push_back(item->child(row));
  }
  return {};
}

}  // namespace obrelle
