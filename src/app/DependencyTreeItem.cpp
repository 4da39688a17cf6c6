#include "app/DependencyTreeItem.h"

#include "analysis/WalkResultDictionary.h"

namespace obrelle {

DependencyTreeItem::DependencyTreeItem(std::string key, const ShownWalk& walk, const WalkedLibrary* library,
                                       const WalkedFile* file, DependencyTreeItem* parent, int row)
    : TreeItem(parent, row), key_(std::move(key)), row_{&walk, file, library} {}

void DependencyTreeItem::setFirstPlace(const DependencyTreeItem* item) {
  firstPlace_ = item;
  row_.shownAbove = item != nullptr;
}

const InfoDictionary& DependencyTreeItem::values() const {
  if (values_) return *values_;
  const ShownName& shown = row_.walk->shownName();
  values_ = row_.file ? walkedFileDictionary(*row_.file, shown) : InfoDictionary::make();
  if (row_.library) {
    const InfoDictionaryRef library = walkedLibraryDictionary(*row_.library, shown);
    for (const auto& [key, value] : *library) values_->setObject(value, key);
  }
  return *values_;
}

std::string DependencyTreeItem::label() const {
  std::string label = row_.library ? row_.walk->shown(row_.library->installName())
                      : row_.file  ? row_.walk->shown(row_.file->path())
                                   : key_;
  if (firstPlace_ != nullptr) label += " (shown above)";
  return label;
}

}  // namespace obrelle
