#include "app/ResultItem.h"

#include "analysis/WalkResultDictionary.h"

namespace obrelle {

ResultItem::ResultItem(std::string key, const ShownWalk& walk, const WalkedFile& file, ResultItem* parent, int row)
    : TreeItem(parent, row), key_(std::move(key)), row_{&walk, &file, nullptr} {}

ResultItem::ResultItem(const ShownWalk& walk, const WalkedLibrary& library, ResultItem* parent, int row)
    : TreeItem(parent, row), row_{&walk, nullptr, &library} {}

const InfoDictionary& ResultItem::values() const {
  if (!values_) {
    if (row_.file)
      values_ = walkedFileDictionary(*row_.file, row_.walk->shownName());
    else if (row_.library)
      values_ = walkedLibraryDictionary(*row_.library, row_.walk->shownName());
    else
      values_ = InfoDictionary::make();
  }
  return *values_;
}

void ResultItem::appendLibraries() {
  if (!row_.file || !row_.file->libraries) return;
  reserveChildren(row_.file->libraries->size());
  for (const WalkedLibrary& library : *row_.file->libraries) appendChild(*row_.walk, library);
}

}  // namespace obrelle
