#include "app/ResultItem.h"

#include "foundation/Exception.h"
#include "foundation/Records.h"

namespace obrelle {

ResultItem::ResultItem(std::string key, InfoDictionaryRef record, ResultItem* parent, int row)
    : TreeItem(parent, row), key_(std::move(key)), record_(std::move(record)) {}

void ResultItem::appendLibraries() {
  const InfoArrayRef libraries = record_ ? record_->arrayForKey(key::kLibraries) : nullptr;
  if (!libraries) return;
  reserveChildren(libraries->size());
  for (const InfoValue& value : *libraries) {
    InfoDictionaryRef entry = value.dictionary();
    OBRELLE_PARAMETER_ASSERT(entry != nullptr);
    appendChild(std::string(), std::move(entry));
  }
}

}  // namespace obrelle
