#include "app/DependencyTreeItem.h"

#include "foundation/Records.h"

namespace obrelle {

namespace {

InfoDictionaryRef valuesOf(const InfoDictionaryRef& entry, const InfoDictionaryRef& record) {
  if (!entry) return record ? record : InfoDictionary::make();
  if (!record) return entry;
  InfoDictionaryRef values = record->shallowCopy();
  for (const auto& [key, value] : *entry) values->setObject(value, key);
  return values;
}

}  // namespace

DependencyTreeItem::DependencyTreeItem(std::string key, InfoDictionaryRef entry, InfoDictionaryRef record,
                                       DependencyTreeItem* parent, int row)
    : TreeItem(parent, row),
      key_(std::move(key)),
      entry_(std::move(entry)),
      record_(std::move(record)),
      values_(valuesOf(entry_, record_)) {}

const InfoDictionary& DependencyTreeItem::look() const {
  if (!entry_) return record_ ? *record_ : *values_;
  if (!record_ || firstPlace_ != nullptr) return *entry_;
  return severityOfItem(*record_) > severityOfItem(*entry_) ? *record_ : *entry_;
}

std::string DependencyTreeItem::label() const {
  const InfoDictionary* named = entry_ ? entry_.get() : record_.get();
  const std::string* path = named ? named->stringForKey(key::kPath) : nullptr;
  std::string label = path ? *path : key_;
  if (firstPlace_ != nullptr) label += " (shown above)";
  return label;
}

}  // namespace obrelle
