// A model over a tree of items that it owns (TreeItem.h), one column per identifier: the
// index, parent and header work that every such model shares. A model derived from it
// answers data() and makes the tree.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace obrelle {

template <typename Item>
class TreeItemModel : public QAbstractItemModel {
 public:
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override {
    if (!hasIndex(row, column, parent)) return {};
    return createIndex(row, column, itemAt(parent)->child(row));
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid()) return {};
    return indexOfItem(itemAt(child)->parent(), 0);
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    if (parent.column() > 0) return 0;
    return itemAt(parent)->childCount();
  }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return static_cast<int>(identifiers_.size()); }
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return section < titles_.size() ? titles_.at(section) : QString();
    if (role == Qt::ToolTipRole) return QString::fromStdString(identifierOfColumn(section));
    return {};
  }
  // Display only: nothing is edited in place.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
  }

  // The column whose identifier is this key path, or -1.
  int columnWithIdentifier(const std::string& identifier) const {
    for (std::size_t i = 0; i < identifiers_.size(); ++i)
      if (identifiers_[i] == identifier) return static_cast<int>(i);
    return -1;
  }
  const std::string& identifierOfColumn(int column) const { return identifiers_.at(static_cast<std::size_t>(column)); }

 protected:
  // identifiers are key paths into the rows' values, one per column; titles are their headers.
  TreeItemModel(const QStringList& identifiers, QStringList titles, QObject* parent)
      : QAbstractItemModel(parent), titles_(std::move(titles)), root_(std::make_unique<Item>()) {
    for (const QString& identifier : identifiers) identifiers_.push_back(identifier.toStdString());
  }

  // The item of an index of this model; the root for an invalid one.
  const Item* itemAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<const Item*>(index.internalPointer()) : root_.get();
  }
  QModelIndex indexOfItem(const Item* item, int column) const {
    if (item == nullptr || item == root_.get()) return {};
    return createIndex(item->row(), column, item);
  }
  const Item& root() const { return *root_; }
  // Shows the tree of root, a reset; the tree is made before, so a failure to make it leaves
  // the one shown as it is.
  void setRoot(std::unique_ptr<Item> root) {
    beginResetModel();
    root_ = std::move(root);
    endResetModel();
  }

 private:
  std::vector<std::string> identifiers_;
  QStringList titles_;
  std::unique_ptr<Item> root_;
};

}  // namespace obrelle
