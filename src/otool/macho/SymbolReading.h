// What the readers of Symbols.h share: the bounded list of problems, the places they name, the
// link-edit windows the commands point at, and the readers of each source. Internal to the
// reader (macho/); others include Symbols.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "otool/macho/Symbols.h"

namespace obrelle::macho {

// Problems, at most a screenful: a file broken in every one of its million symbols costs no
// more text than one broken a few times. close() adds how many more there were.
class ProblemLog {
 public:
  explicit ProblemLog(std::vector<std::string>& out) : out_(out) {}
  void add(std::string text);
  void close();

 private:
  static constexpr std::size_t kMaxProblems = 16;
  std::vector<std::string>& out_;
  std::size_t count_ = 0;
};

// "load command N (LC_...)", the way the reader names a command.
std::string commandPlace(const LoadCommandRecord& record);

// The bytes [offset, offset + size) of the image, which a command names as its data; nothing,
// and a problem naming label, when they do not lie inside the image.
std::optional<ByteView> linkeditWindow(const Image& image, const LoadCommandRecord& record, const char* label,
                                       std::uint64_t offset, std::uint64_t size, ProblemLog& problems);

// Sorts by name, then ordinal, and merges references to one name from one ordinal: weak only
// when every reference is.
void finishImports(std::vector<ImportedSymbol>& imports);
// Sorts by name; a name exported twice keeps its first entry and is a problem.
void finishExports(std::vector<ExportedSymbol>& exports, const std::string& place, ProblemLog& problems);

// The readers of each source; each appends what it can read soundly.
void readChainedFixupImports(const Image& image, const LoadCommandRecord& record, std::vector<ImportedSymbol>& imports,
                             ProblemLog& problems);
void readBindOpcodeImports(const Image& image, const LoadCommandRecord& record, std::vector<ImportedSymbol>& imports,
                           ProblemLog& problems);
void readExportTrie(ByteView trie, const std::string& place, std::vector<ExportedSymbol>& exports,
                    ProblemLog& problems);
void readSymbolTable(const Image& image, std::vector<ImportedSymbol>* imports, std::vector<ExportedSymbol>* exports,
                     ProblemLog& problems);

}  // namespace obrelle::macho
