// One row of the dependency tree: a file where the walk met it, the main executable at the
// top and each library under the file that loads it.
#pragma once

#include <string>

#include "app/TreeItem.h"
#include "foundation/InfoValue.h"

namespace obrelle {

class DependencyTreeItem : public TreeItem<DependencyTreeItem> {
 public:
  // The root of a tree: nothing shown, no parent.
  DependencyTreeItem() = default;
  DependencyTreeItem(std::string key, InfoDictionaryRef entry, InfoDictionaryRef record, DependencyTreeItem* parent,
                     int row);

  // The key of the record this row stands for.
  const std::string& key() const { return key_; }
  // The library entry that leads here; none for a top row.
  const InfoDictionaryRef& entry() const { return entry_; }
  // The file's record; none for a library that was not found.
  const InfoDictionaryRef& record() const { return record_; }
  // Where a file met again is shown in full; null at its first place.
  const DependencyTreeItem* firstPlace() const { return firstPlace_; }
  void setFirstPlace(const DependencyTreeItem* item) { firstPlace_ = item; }

  // What the row's cells show: the entry's values over the file's; and the one of the two
  // whose findings are the worse, which decides the row's icon and colours. A file met again
  // shows only its entry's findings: its own stand at its first place.
  const InfoDictionaryRef& values() const { return values_; }
  const InfoDictionary& look() const;
  // The entry's name for a library, the file's path for a top row, and "shown above" for a
  // file met again.
  std::string label() const;

 private:
  std::string key_;
  InfoDictionaryRef entry_;
  InfoDictionaryRef record_;
  InfoDictionaryRef values_;
  const DependencyTreeItem* firstPlace_ = nullptr;
};

}  // namespace obrelle
