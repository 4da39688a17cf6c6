// What a Mach-O file imports and exports, for the symbol check of a walk: read in this process
// by our own reader, whichever display tool made the listings, because no listing of the
// classic tool holds imports with their library ordinals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "otool/macho/Symbols.h"

namespace obrelle {

// Sorted, unique names in one block of memory: an application's libraries may export
// millions of symbols, and a std::string with its own allocation for each would cost
// several times their text.
class SymbolNameSet {
 public:
  SymbolNameSet() = default;
  // names sorted and unique
  explicit SymbolNameSet(const std::vector<std::string_view>& names);
  bool contains(std::string_view name) const;
  std::size_t size() const { return ends_.size(); }
  std::string_view at(std::size_t index) const;

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;  // name i is text_[ends_[i - 1], ends_[i])
};

// What a file exports, to look names up in: a copy of its export trie, looked up as the loader
// looks (no name listed, nothing sorted), or the sorted names of its symbol table when it has
// no trie.
class ExportIndex {
 public:
  static ExportIndex ofTrie(std::string trieBytes);
  static ExportIndex ofNames(SymbolNameSet names);
  // None when the trie is broken on the way to the name: whether it is there is not known.
  std::optional<bool> contains(std::string_view name) const;

  // The same look-up for names one after the other, faster when they come in ascending order
  // (a file's imports): each starts where the one before left the trie.
  class Lookup {
   public:
    explicit Lookup(const ExportIndex& index);
    std::optional<bool> contains(std::string_view name);

   private:
    const ExportIndex* index_;
    macho::TrieCursor cursor_;
  };

 private:
  bool isTrie_ = false;
  std::string trie_;
  SymbolNameSet names_;
};

// The loader's special library ordinals: the file itself, the main executable (plug-ins
// linked with -bundle_loader), flat lookup (-undefined dynamic_lookup) and weak lookup.
inline constexpr std::int64_t kOrdinalOfSelf = 0;
inline constexpr std::int64_t kOrdinalOfMainExecutable = -1;
inline constexpr std::int64_t kOrdinalOfFlatLookup = -2;
inline constexpr std::int64_t kOrdinalOfWeakLookup = -3;

// Where an import with this ordinal is looked for: the install name of the library command it
// names, else "self", "main executable", "flat lookup", "weak lookup" or "ordinal N".
std::string placeOfOrdinal(std::int64_t ordinal, const std::vector<std::string>& libraries);

struct ImportedName {
  std::string name;
  // N > 0: the file's Nth library command (libraries[N - 1]); else one of the ordinals above
  std::int64_t libraryOrdinal = 0;
  bool weak = false;  // every reference is weak: the program starts without it
};

struct ObjectFileSymbols {
  bool read = false;  // false when the file or its slice could not be read at all
  // The install names of its library commands of every kind, in load-command order.
  std::vector<std::string> libraries;
  std::vector<std::string> reexportedLibraries;  // those of them that it re-exports
  std::vector<ImportedName> imports;             // sorted by name, then ordinal
  SymbolNameSet exports;                         // every name, when they were asked for
  ExportIndex exportIndex;                       // always
  std::vector<std::string> problems;             // what could not be read, each naming its place
};

// The symbols of the slice of architecture (none: the host's slice, else the first, as the
// display tool chooses) of the file at path. Imports, and the list of every export, are read
// only when asked for: the check looks names up in exportIndex.
ObjectFileSymbols symbolsOfObjectFile(const std::string& path, const std::optional<std::string>& architecture,
                                      bool withImports, bool withExportNames = true);
// The same of a file's whole bytes, read already for its listings.
ObjectFileSymbols symbolsOfObjectFileBytes(std::span<const unsigned char> bytes,
                                           const std::optional<std::string>& architecture, bool withImports,
                                           bool withExportNames = true);

}  // namespace obrelle
