// The symbols one image imports and exports, and the libraries its imports are bound to, read
// from the image's link-edit data as the platform's loader reads them. Reading them is work of
// its own, asked for by name: the reader's readImage() never does it, so the listings that do
// not need symbols do not pay for them. Every fault becomes a problem that names its place;
// no input makes the reading loop, recurse without bound or read outside the image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "otool/macho/MachOReader.h"

namespace obrelle::macho {

// Library ordinals: N > 0 is the image's dylib command N (linkedDylibs()[N - 1]); these four
// stand for no command.
inline constexpr std::int64_t kOrdinalSelf = 0;
inline constexpr std::int64_t kOrdinalMainExecutable = -1;
inline constexpr std::int64_t kOrdinalFlatLookup = -2;
inline constexpr std::int64_t kOrdinalWeakLookup = -3;

// A library the image loads: one of LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB,
// LC_LOAD_UPWARD_DYLIB and LC_LAZY_LOAD_DYLIB, in load-command order.
struct LinkedDylib {
  std::uint32_t cmd = 0;
  std::string name;  // empty when the command's name cannot be read (the reader names that)
  bool reexport() const { return cmd == kLcReexportDylib; }
};

struct ImportedSymbol {
  std::string name;
  std::int64_t libraryOrdinal = 0;
  bool weak = false;  // every reference to it is weak: the image starts without it

  friend bool operator==(const ImportedSymbol&, const ImportedSymbol&) = default;
};

enum class ExportKind : std::uint8_t {
  Regular,
  ThreadLocal,
  Absolute,
  ReExport,  // defined by another library: reexportOrdinal, under importedName
  Indirect,  // the symbol table's N_INDR: stands for the symbol importedName
};

struct ExportedSymbol {
  std::string name;
  ExportKind kind = ExportKind::Regular;
  bool weakDefinition = false;
  bool stubAndResolver = false;
  std::int64_t reexportOrdinal = 0;  // ReExport only
  // ReExport: the name in that library, when it differs; Indirect: the name it stands for.
  std::string importedName;

  friend bool operator==(const ExportedSymbol&, const ExportedSymbol&) = default;
};

enum class ImportSource : std::uint8_t { None, ChainedFixups, BindOpcodes, SymbolTable };
enum class ExportSource : std::uint8_t { None, ExportTrie, SymbolTable };

struct ImageSymbols {
  std::vector<LinkedDylib> dylibs;
  ImportSource importSource = ImportSource::None;
  // One per name and ordinal, sorted by name, then ordinal.
  std::vector<ImportedSymbol> imports;
  ExportSource exportSource = ExportSource::None;
  // One per name, sorted by name.
  std::vector<ExportedSymbol> exports;
  std::vector<std::string> problems;  // each names the load command and what is wrong
};

// The dylib commands, in load-command order: ordinal N is entry N - 1.
std::vector<LinkedDylib> linkedDylibs(const Image& image);

// Everything above. Imports come from LC_DYLD_CHAINED_FIXUPS when the image has it, else from
// the bind opcodes of LC_DYLD_INFO(_ONLY), else from the symbol table; exports from the export
// trie (LC_DYLD_EXPORTS_TRIE, else LC_DYLD_INFO(_ONLY)'s), else from the symbol table. The
// first source the image has is the one the loader uses, so a broken one is not replaced by
// the next: its problems are named and what it held soundly is kept.
// withExports false leaves the exports out (exportSource None): for a reader that looks
// names up in the trie instead of listing them all.
ImageSymbols readSymbols(const Image& image, bool withExports = true);

// The export trie the loader looks symbols up in: LC_DYLD_EXPORTS_TRIE's, else LC_DYLD_INFO's.
// Absent when the image has neither command (its exports are then its symbol table's); an
// empty window when the command's bytes lie outside the image.
struct ExportTrieBytes {
  bool present = false;
  ByteView bytes;
};
ExportTrieBytes exportTrieOf(const Image& image);

// Where in the image the bytes lie that readSymbols, exportTrieOf and exportsFromSymbolTable
// read, besides the header and load commands: the link-edit data of the commands they use,
// most often a small part of the file. Offsets from the image's start; nothing is checked.
struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};
std::vector<ByteRange> symbolDataRanges(const Image& image);

enum class TrieLookup : std::uint8_t { Found, Absent, Malformed };
// Whether the trie holds name, following its edges from the root as the loader does, without
// listing the other names. Every edge followed takes at least one byte of the name, so no trie
// makes it loop; an edge or node outside the trie is Malformed.
TrieLookup lookUpInExportTrie(ByteView trie, std::string_view name);

// The same look-up for many names in one trie: each starts from the deepest node that it
// shares with the name before, so names in ascending order (an import list) skip most of
// their path. Any order gives the same answers.
class TrieCursor {
 public:
  explicit TrieCursor(ByteView trie) : trie_(trie) {}
  TrieLookup lookUp(std::string_view name);

 private:
  struct Reached {
    std::uint64_t node;
    std::size_t matched;  // characters of the name that lead to it
  };
  ByteView trie_;
  std::string previous_;
  std::vector<Reached> path_;
};

// The symbol table on its own, whatever else the image holds: undefined external symbols, and
// defined external ones that are not private. Sorted and de-duplicated as above.
std::vector<ImportedSymbol> importsFromSymbolTable(const Image& image, std::vector<std::string>& problems);
std::vector<ExportedSymbol> exportsFromSymbolTable(const Image& image, std::vector<std::string>& problems);

// Names for listings: "chained-fixups", "regular", "reexport"...
const char* importSourceName(ImportSource source);
const char* exportSourceName(ExportSource source);
const char* exportKindName(ExportKind kind);

}  // namespace obrelle::macho
