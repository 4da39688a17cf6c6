// The imports table of LC_DYLD_CHAINED_FIXUPS. The chains themselves (where each import is
// bound) are not walked: which symbols come from which library is all the table says, and all
// that is asked of it here.
#include "otool/macho/SymbolReading.h"

namespace obrelle::macho {

namespace {

struct ImportEntry {
  std::int64_t ordinal;
  bool weak;
  std::uint64_t nameOffset;
};

// The two narrow formats keep the ordinal in 8 bits, the wide one in 16; the top values of
// each stand for the special ordinals (0xff is -1, 0xfe is -2, 0xfd is -3).
std::int64_t signedOrdinal(std::uint64_t raw, unsigned bits) {
  const std::uint64_t top = std::uint64_t{1} << bits;
  return raw > top - 16 ? static_cast<std::int64_t>(raw) - static_cast<std::int64_t>(top)
                        : static_cast<std::int64_t>(raw);
}

std::optional<ImportEntry> importAt(ByteView data, std::uint64_t at, std::uint32_t format) {
  if (format == kChainedImportAddend64) {
    const auto word = data.read<std::uint64_t>(at);
    if (!word) return std::nullopt;
    return ImportEntry{signedOrdinal(*word & 0xffff, 16), ((*word >> 16) & 1) != 0, *word >> 32};
  }
  const auto word = data.read<std::uint32_t>(at);
  if (!word) return std::nullopt;
  return ImportEntry{signedOrdinal(*word & 0xff, 8), ((*word >> 8) & 1) != 0, *word >> 9};
}

std::uint64_t importSize(std::uint32_t format) {
  switch (format) {
    case kChainedImport:
      return 4;
    case kChainedImportAddend:
      return 8;
    case kChainedImportAddend64:
      return 16;
    default:
      return 0;
  }
}

// What the header says must hold before a single import is read; an empty string when it does.
std::string headerFault(const ChainedFixupsHeader& header, std::uint64_t dataSize) {
  if (header.fixups_version != 0) return "fixups_version " + std::to_string(header.fixups_version) + " is unknown";
  if (importSize(header.imports_format) == 0)
    return "imports_format " + std::to_string(header.imports_format) + " is unknown";
  if (header.symbols_format != kChainedSymbolsUncompressed)
    return "symbols_format " + std::to_string(header.symbols_format) + " (compressed symbols) is not read";
  const std::uint64_t tableEnd =
      std::uint64_t{header.imports_offset} + std::uint64_t{header.imports_count} * importSize(header.imports_format);
  if (tableEnd > dataSize)
    return "imports_offset " + std::to_string(header.imports_offset) + " imports_count " +
           std::to_string(header.imports_count) + " runs past the end of the data (" + std::to_string(dataSize) +
           " bytes)";
  if (header.symbols_offset > dataSize)
    return "symbols_offset " + std::to_string(header.symbols_offset) + " lies past the end of the data (" +
           std::to_string(dataSize) + " bytes)";
  return {};
}

}  // namespace

void readChainedFixupImports(const Image& image, const LoadCommandRecord& record, std::vector<ImportedSymbol>& imports,
                             ProblemLog& problems) {
  const auto command = record.as<LinkeditDataCommand>();
  if (!command) return;  // too short: the reader names it
  const auto data = linkeditWindow(image, record, "chained fixups", command->dataoff, command->datasize, problems);
  if (!data) return;
  const std::string place = commandPlace(record) + ": ";
  const auto header = data->read<ChainedFixupsHeader>(0);
  if (!header) {
    problems.add(place + "the data (" + std::to_string(data->size()) + " bytes) is too small for its header (" +
                 std::to_string(sizeof(ChainedFixupsHeader)) + " bytes)");
    return;
  }
  if (const std::string fault = headerFault(*header, data->size()); !fault.empty()) {
    problems.add(place + fault);
    return;
  }
  const ByteView symbols = *data->window(header->symbols_offset, data->size() - header->symbols_offset);
  const std::uint64_t size = importSize(header->imports_format);
  imports.reserve(imports.size() + header->imports_count);
  for (std::uint32_t i = 0; i < header->imports_count; ++i) {
    const auto entry = importAt(*data, header->imports_offset + std::uint64_t{i} * size, header->imports_format);
    const auto name = symbols.cString(entry->nameOffset);
    if (!name) {
      problems.add(place + "import " + std::to_string(i) + ": name_offset " + std::to_string(entry->nameOffset) +
                   " does not lead to a name inside the symbols (" + std::to_string(symbols.size()) + " bytes)");
      continue;
    }
    imports.push_back({std::string(*name), entry->ordinal, entry->weak});
  }
}

}  // namespace obrelle::macho
