#include "analysis/SymbolMemory.h"

namespace obrelle {

SharedSymbols SymbolMemory::symbolsFor(const std::string& path, const std::optional<std::string>& architecture,
                                       const std::function<ObjectFileSymbols()>& read) {
  if (SharedSymbols symbols = known(path, architecture)) return symbols;
  // Read outside the lock, so that the threads of a walk read their files side by side.
  auto symbols = std::make_shared<const ObjectFileSymbols>(read());
  const std::lock_guard<std::mutex> guard(lock_);
  return symbols_.emplace(Key{path, architecture.value_or("")}, std::move(symbols)).first->second;
}

SharedSymbols SymbolMemory::known(const std::string& path, const std::optional<std::string>& architecture) const {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto found = symbols_.find(Key{path, architecture.value_or("")});
  return found == symbols_.end() ? nullptr : found->second;
}

}  // namespace obrelle
