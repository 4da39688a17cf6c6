// The tree part of a model's row: its parent, its row under that parent and the children it
// owns, so a model finds any index's parent at once. Item is the row's own class, which
// derives from TreeItem<Item> and takes (..., Item* parent, int row) as its last arguments.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace obrelle {

template <typename Item>
class TreeItem {
 public:
  TreeItem(const TreeItem&) = delete;
  TreeItem& operator=(const TreeItem&) = delete;

  Item* parent() const { return parent_; }
  int row() const { return row_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Item* child(int row) const { return children_.at(static_cast<std::size_t>(row)).get(); }

  // A new last child, made of args and its place.
  template <typename... Args>
  Item& appendChild(Args&&... args) {
    children_.push_back(std::make_unique<Item>(std::forward<Args>(args)..., static_cast<Item*>(this), childCount()));
    return *children_.back();
  }

 protected:
  TreeItem() = default;  // the root: no parent
  TreeItem(Item* parent, int row) : parent_(parent), row_(row) {}
  ~TreeItem() = default;

  void reserveChildren(std::size_t count) { children_.reserve(count); }

 private:
  Item* parent_ = nullptr;
  int row_ = 0;
  std::vector<std::unique_ptr<Item>> children_;
};

}  // namespace obrelle
