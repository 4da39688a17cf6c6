/*
 * Passes symbols between threads through one map, which a single mutex guards in both directions.
 */
#include "analysis/SymbolReadAhead.h"

namespace obrelle {

void SymbolReadAhead::put(const std::string& key, ObjectFileSymbols symbols) {
  const std::lock_guard<std::mutex> hold(lock_);
  read_.insert_or_assign(key, std::move(symbols));
}

std::optional<ObjectFileSymbols> SymbolReadAhead::take(const std::string& key) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto found = read_.find(key);
  if (found == read_.end()) return std::nullopt;
  // Moved out first, since the erase destroys the map's own value.
  std::optional<ObjectFileSymbols> symbols(std::move(found->second));
  read_.erase(found);
  return symbols;
}

}  // namespace obrelle
