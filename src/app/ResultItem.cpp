#include "app/ResultItem.h"

#include "foundation/Exception.h"
#include "foundation/Records.h"

namespace obrelle {

ResultItem::ResultItem(std::string key, InfoDictionaryRef record, ResultItem* parent, int row)
    : key_(std::move(key)), record_(std::move(record)), parent_(parent), row_(row) {}

ResultItem& ResultItem::appendChild(std::string key, InfoDictionaryRef record) {
  children_.push_back(std::make_unique<ResultItem>(std::move(key), std::move(record), this, childCount()));
  return *children_.back();
}

void ResultItem::appendLibraries() {
  const InfoArrayRef libraries = record_ ? record_->arrayForKey(key::kLibraries) : nullptr;
  if (!libraries) return;
  children_.reserve(libraries->size());
  for (const InfoValue& value : *libraries) {
    InfoDictionaryRef entry = value.dictionary();
    OBRELLE_PARAMETER_ASSERT(entry != nullptr);
    appendChild({}, std::move(entry));
  }
}

}  // namespace obrelle
