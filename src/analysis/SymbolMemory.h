// The symbols of a run over many programs: each file's imports and exports are read once,
// however many of the run's programs reach the file, and each program looks its own files'
// imports up in them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "inspection/ObjectFileSymbols.h"

namespace obrelle {

using SharedSymbols = std::shared_ptr<const ObjectFileSymbols>;

class SymbolMemory {
 public:
  // The symbols of the file at path for architecture, read with their imports by read the
  // first time they are asked for. Safe to call from several threads.
  SharedSymbols symbolsFor(const std::string& path, const std::optional<std::string>& architecture,
                           const std::function<ObjectFileSymbols()>& read);
  // What was read for path already; none when nothing was.
  SharedSymbols known(const std::string& path, const std::optional<std::string>& architecture) const;

 private:
  using Key = std::pair<std::string, std::string>;
  mutable std::mutex lock_;
  std::map<Key, SharedSymbols> symbols_;
};

}  // namespace obrelle
