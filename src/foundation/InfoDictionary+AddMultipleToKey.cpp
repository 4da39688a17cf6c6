#include "foundation/InfoValue.h"

namespace obrelle {

// The first value under a key is stored as it is, so a single finding stays a plain string.
// A second turns it into an array of both; later ones are appended to that array in place,
// so every holder of the array sees them. No duplicate check: a text added twice is held twice.
void InfoDictionary::addObject(InfoValue value, std::string key) {
  auto found = entries_.find(key);
  if (found == entries_.end()) {
    entries_.emplace(std::move(key), std::move(value));
    return;
  }
  if (InfoArrayRef existing = found->second.array()) {
    existing->append(std::move(value));
    return;
  }
  auto pair = InfoArray::make();
  pair->append(found->second);
  pair->append(std::move(value));
  found->second = InfoValue(pair);
}

}  // namespace obrelle
