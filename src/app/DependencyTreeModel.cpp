#include "app/DependencyTreeModel.h"

#include "analysis/DependencyTree.h"
#include "app/DisplayString.h"
#include "app/ResultCellData.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

// The items of the tree in the order the tree report prints it: each node under its parent.
std::unique_ptr<DependencyTreeItem> treeOf(const InfoDictionaryRef& result, const std::vector<std::string>& roots) {
  auto root = std::make_unique<DependencyTreeItem>();
  if (!result) return root;
  const std::vector<DependencyNode> nodes = dependencyTree(*result, roots);
  std::vector<DependencyTreeItem*> items;
  items.reserve(nodes.size());
  for (const DependencyNode& node : nodes) {
    DependencyTreeItem* parent = node.parent == DependencyNode::kNoParent ? root.get() : items[node.parent];
    DependencyTreeItem& item = parent->appendChild(node.key, node.entry, node.record);
    if (node.shownAbove()) item.setFirstPlace(items[node.firstPlace]);
    items.push_back(&item);
  }
  return root;
}

}  // namespace

DependencyTreeModel::DependencyTreeModel(const QStringList& identifiers, QStringList titles, QObject* parent)
    : QAbstractItemModel(parent), titles_(std::move(titles)), root_(std::make_unique<DependencyTreeItem>()) {
  for (const QString& identifier : identifiers) identifiers_.push_back(identifier.toStdString());
  pathColumn_ = columnWithIdentifier(key::kPath);
}

int DependencyTreeModel::columnWithIdentifier(const std::string& identifier) const {
  for (std::size_t i = 0; i < identifiers_.size(); ++i)
    if (identifiers_[i] == identifier) return static_cast<int>(i);
  return -1;
}

DependencyTreeModel::~DependencyTreeModel() = default;

// The tree is made before the reset begins, so a failure leaves the one shown as it is.
void DependencyTreeModel::setResult(const InfoDictionaryRef& result, const std::vector<std::string>& roots) {
  std::unique_ptr<DependencyTreeItem> root = treeOf(result, roots);
  beginResetModel();
  root_ = std::move(root);
  endResetModel();
}

const DependencyTreeItem* DependencyTreeModel::itemAt(const QModelIndex& index) const {
  return index.isValid() ? static_cast<const DependencyTreeItem*>(index.internalPointer()) : root_.get();
}

QModelIndex DependencyTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent)) return {};
  return createIndex(row, column, itemAt(parent)->child(row));
}

QModelIndex DependencyTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return indexOfItem(itemAt(child)->parent(), 0);
}

QModelIndex DependencyTreeModel::indexOfItem(const DependencyTreeItem* item, int column) const {
  if (item == nullptr || item == root_.get()) return {};
  return createIndex(item->row(), column, item);
}

int DependencyTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return itemAt(parent)->childCount();
}

int DependencyTreeModel::columnCount(const QModelIndex&) const { return static_cast<int>(identifiers_.size()); }

QVariant DependencyTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const DependencyTreeItem& item = *itemAt(index);
  if (index.column() == pathColumn_) {
    if (role == Qt::DisplayRole) return displayString(item.label());
    // Where the file is, whatever name loaded it.
    if (role == Qt::ToolTipRole) return displayString(item.key());
  }
  return resultCellData(*item.values(), item.look(), identifiers_.at(static_cast<std::size_t>(index.column())),
                        index.column() == 0, role);
}

QVariant DependencyTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return section < titles_.size() ? titles_.at(section) : QString();
  if (role == Qt::ToolTipRole) return QString::fromStdString(identifiers_.at(static_cast<std::size_t>(section)));
  return {};
}

Qt::ItemFlags DependencyTreeModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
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
  std::vector<const DependencyTreeItem*> stack{root_.get()};
  while (!stack.empty()) {
    const DependencyTreeItem* item = stack.back();
    stack.pop_back();
    if (item != root_.get() && item->key() == key && item->record())
      return indexOfItem(item->firstPlace() ? item->firstPlace() : item, 0);
    for (int row = item->childCount(); row-- > 0;) stack.push_back(item->child(row));
  }
  return {};
}

}  // namespace obrelle
