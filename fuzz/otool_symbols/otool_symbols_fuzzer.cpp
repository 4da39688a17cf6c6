// Any bytes through the reading of symbols: the chained-fixup imports, the bind opcodes, the
// export trie and the symbol table, the --symbols listing over them, and names looked up in
// the trie. Under
// AddressSanitizer and UndefinedBehaviorSanitizer nothing may read outside the input,
// overflow, recurse without bound or hang.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "otool/listing/Listings.h"
#include "otool/macho/MachOReader.h"
#include "otool/macho/Symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  for (const char* arch : {"", "arm64"}) {
    const auto result = obrelle::macho::readImage(bytes, arch);
    if (!result.image) continue;
    obrelle::listing::TextBuffer out;
    std::vector<std::string> problems;
    obrelle::listing::printSymbols(*result.image, out, problems);
    // The symbol table on its own, which the listing skips when the image has dyld information.
    (void)obrelle::macho::importsFromSymbolTable(*result.image, problems);
    const std::vector<obrelle::macho::ExportedSymbol> exports =
        obrelle::macho::exportsFromSymbolTable(*result.image, problems);
    // Names looked up in the trie as the symbol check does: those the listing found, and some
    // that lead off its edges.
    if (const auto trie = obrelle::macho::exportTrieOf(*result.image); trie.present) {
      for (const char* name : {"_", "_main", "", "_a_very_long_name_that_no_trie_holds"})
        (void)obrelle::macho::lookUpInExportTrie(trie.bytes, name);
      for (std::size_t i = 0; i < exports.size() && i < 8; ++i)
        (void)obrelle::macho::lookUpInExportTrie(trie.bytes, exports[i].name);
    }
  }
  return 0;
}
