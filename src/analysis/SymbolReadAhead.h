// Symbols read ahead of the symbol check: while the walk goes through its files, the threads
// that inspect them ahead also read their symbols, in the time they would otherwise wait; the
// check takes what is there and reads the rest itself.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "inspection/ObjectFileSymbols.h"

namespace obrelle {

class SymbolReadAhead {
 public:
  void put(const std::string& key, ObjectFileSymbols symbols);
  // What was read for key, which leaves this store; none when nothing was.
  std::optional<ObjectFileSymbols> take(const std::string& key);

 private:
  std::mutex lock_;
  std::unordered_map<std::string, ObjectFileSymbols> read_;
};

}  // namespace obrelle
