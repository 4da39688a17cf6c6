// One row of the dependency tree: a file where the walk met it, the main executable at the
// top and each library under the file that loads it.
#pragma once

#include <string>

#include "app/ResultRow.h"
#include "app/TreeItem.h"
#include "foundation/InfoValue.h"

namespace obrelle {

class DependencyTreeItem : public TreeItem<DependencyTreeItem> {
 public:
  // The root of a tree: nothing shown, no parent.
  DependencyTreeItem() = default;
  // The row of the file under the shown key, reached by library (none for a top row); file
  // is none for a library that led to no file. walk outlives the item.
  DependencyTreeItem(std::string key, const ShownWalk& walk, const WalkedLibrary* library, const WalkedFile* file,
                     DependencyTreeItem* parent, int row);

  // The shown key of the file this row stands for.
  const std::string& key() const { return key_; }
  // The library that leads here; none for a top row.
  const WalkedLibrary* entry() const { return row_.library; }
  // The file; none for a library that was not found.
  const WalkedFile* record() const { return row_.file; }
  // Where a file met again is shown in full; null at its first place.
  const DependencyTreeItem* firstPlace() const { return firstPlace_; }
  void setFirstPlace(const DependencyTreeItem* item);

  // What the row's look, icon and filter go by: a file met again shows only its library's
  // findings, its own stand at its first place.
  const ResultRow& resultRow() const { return row_; }
  // What the key-path columns show: the library's values over the file's, made when first
  // asked for.
  const InfoDictionary& values() const;
  // The library's name, the file's path for a top row, and "shown above" for a file met again;
  // as shown.
  std::string label() const;

 private:
  std::string key_;
  ResultRow row_;
  const DependencyTreeItem* firstPlace_ = nullptr;
  mutable InfoDictionaryRef values_;
};

}  // namespace obrelle
