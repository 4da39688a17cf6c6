// The symbol table (LC_SYMTAB, with LC_DYSYMTAB's ranges when they are sound): the source of
// imports and exports for images without dyld information, such as objects and old files.
#include "otool/macho/SymbolReading.h"

namespace obrelle::macho {

namespace {

// One entry, whatever its width.
struct Entry {
  std::uint32_t strx;
  std::uint8_t type;
  std::uint8_t sect;
  std::uint16_t desc;
  std::uint64_t value;
};

std::optional<Entry> entryAt(ByteView table, bool is64, std::uint64_t index) {
  if (is64) {
    const auto e = table.read<NList64>(index * sizeof(NList64));
    if (!e) return std::nullopt;
    return Entry{e->n_strx, e->n_type, e->n_sect, e->n_desc, e->n_value};
  }
  const auto e = table.read<NList>(index * sizeof(NList));
  if (!e) return std::nullopt;
  return Entry{e->n_strx, e->n_type, e->n_sect, e->n_desc, e->n_value};
}

// The library an undefined symbol of a two-level namespace image names in n_desc's high byte.
std::int64_t libraryOrdinal(std::uint16_t desc) {
  const auto ordinal = static_cast<std::uint8_t>(desc >> 8);
  if (ordinal == kNExecutableOrdinal) return kOrdinalMainExecutable;
  if (ordinal == kNDynamicLookupOrdinal) return kOrdinalFlatLookup;
  return ordinal;
}

// The type of every section, in the order n_sect counts them from 1.
std::vector<std::uint32_t> sectionTypes(const Image& image) {
  std::vector<std::uint32_t> types;
  for (const auto& record : image.commands) {
    const bool wide = record.cmd == kLcSegment64;
    if (record.cmd != kLcSegment && !wide) continue;
    const auto nsects = wide ? (record.as<SegmentCommand64>() ? record.as<SegmentCommand64>()->nsects : 0)
                             : (record.as<SegmentCommand>() ? record.as<SegmentCommand>()->nsects : 0);
    const std::uint64_t first = wide ? sizeof(SegmentCommand64) : sizeof(SegmentCommand);
    for (std::uint64_t i = 0; i < nsects && types.size() < 255; ++i) {
      const auto flags = wide ? record.bytes.read<std::uint32_t>(first + i * sizeof(Section64) + 64)
                              : record.bytes.read<std::uint32_t>(first + i * sizeof(Section) + 56);
      if (!flags) break;  // a short segment, which the reader names
      types.push_back(*flags & kSectionTypeMask);
    }
  }
  return types;
}

struct Range {
  std::uint64_t first, count;
};

struct Tables {
  ByteView symbols, strings;
  std::uint64_t count = 0;
  Range undefined{0, 0}, defined{0, 0};
};

// The two tables and the ranges to read: LC_DYSYMTAB's when they lie inside the table, else
// the whole table for both.
std::optional<Tables> findTables(const Image& image, ProblemLog& problems) {
  const LoadCommandRecord* symtab = nullptr;
  const LoadCommandRecord* dysymtab = nullptr;
  for (const auto& record : image.commands) {
    if (record.cmd == kLcSymtab && !symtab) symtab = &record;
    if (record.cmd == kLcDysymtab && !dysymtab) dysymtab = &record;
  }
  const auto command = symtab ? symtab->as<SymtabCommand>() : std::nullopt;
  if (!command) return std::nullopt;
  const std::uint64_t entrySize = image.is64 ? sizeof(NList64) : sizeof(NList);
  const auto symbols =
      linkeditWindow(image, *symtab, "symbol table", command->symoff, command->nsyms * entrySize, problems);
  const auto strings = linkeditWindow(image, *symtab, "string table", command->stroff, command->strsize, problems);
  if (!symbols || !strings) return std::nullopt;
  Tables tables{*symbols, *strings, command->nsyms};
  tables.undefined = tables.defined = {0, tables.count};
  const auto ranges = dysymtab ? dysymtab->as<DysymtabCommand>() : std::nullopt;
  if (!ranges) return tables;
  const auto inside = [&](std::uint64_t first, std::uint64_t count) {
    return first <= tables.count && count <= tables.count - first;
  };
  if (inside(ranges->iundefsym, ranges->nundefsym) && inside(ranges->iextdefsym, ranges->nextdefsym)) {
    tables.undefined = {ranges->iundefsym, ranges->nundefsym};
    tables.defined = {ranges->iextdefsym, ranges->nextdefsym};
  } else {
    problems.add(commandPlace(*dysymtab) + ": its symbol ranges run past nsyms " + std::to_string(tables.count) +
                 "; the whole symbol table is read");
  }
  return tables;
}

std::optional<std::string_view> nameOf(const Tables& tables, std::uint64_t index, std::uint32_t strx,
                                       ProblemLog& problems) {
  const auto name = tables.strings.cString(strx);
  if (!name)
    problems.add("symbol table: symbol " + std::to_string(index) + ": n_strx " + std::to_string(strx) +
                 " does not lead to a name inside the string table (" + std::to_string(tables.strings.size()) +
                 " bytes)");
  return name;
}

void readImports(const Image& image, const Tables& tables, std::vector<ImportedSymbol>& imports, ProblemLog& problems) {
  const bool twoLevel = (image.header.flags & kHeaderTwoLevel) != 0;
  for (std::uint64_t i = tables.undefined.first; i < tables.undefined.first + tables.undefined.count; ++i) {
    const Entry entry = *entryAt(tables.symbols, image.is64, i);
    if ((entry.type & kNStab) != 0 || (entry.type & kNExternal) == 0) continue;
    const std::uint8_t type = entry.type & kNTypeMask;
    // An undefined entry with a value is a common symbol: the image defines it.
    if (!(type == kNUndefined && entry.value == 0) && type != kNPrebound) continue;
    const auto name = nameOf(tables, i, entry.strx, problems);
    if (!name) continue;
    const std::int64_t ordinal = twoLevel ? libraryOrdinal(entry.desc) : kOrdinalFlatLookup;
    imports.push_back({std::string(*name), ordinal, (entry.desc & kNWeakReference) != 0});
  }
}

void readExports(const Image& image, const Tables& tables, std::vector<ExportedSymbol>& exports, ProblemLog& problems) {
  const std::vector<std::uint32_t> sections = sectionTypes(image);
  for (std::uint64_t i = tables.defined.first; i < tables.defined.first + tables.defined.count; ++i) {
    const Entry entry = *entryAt(tables.symbols, image.is64, i);
    if ((entry.type & kNStab) != 0 || (entry.type & kNExternal) == 0 || (entry.type & kNPrivateExternal) != 0) continue;
    const std::uint8_t type = entry.type & kNTypeMask;
    if (type != kNSection && type != kNAbsolute && type != kNIndirect) continue;
    const auto name = nameOf(tables, i, entry.strx, problems);
    if (!name) continue;
    ExportedSymbol symbol;
    symbol.name = std::string(*name);
    symbol.weakDefinition = (entry.desc & kNWeakDefinition) != 0;
    symbol.stubAndResolver = (entry.desc & kNSymbolResolver) != 0;
    if (type == kNAbsolute) symbol.kind = ExportKind::Absolute;
    if (type == kNSection && entry.sect >= 1 && entry.sect <= sections.size() &&
        sections[entry.sect - 1] == kSectionThreadLocalVariables)
      symbol.kind = ExportKind::ThreadLocal;
    if (type == kNIndirect) {
      symbol.kind = ExportKind::Indirect;
      if (entry.value > UINT32_MAX) continue;
      const auto target = nameOf(tables, i, static_cast<std::uint32_t>(entry.value), problems);
      if (!target) continue;
      symbol.importedName = std::string(*target);
    }
    exports.push_back(std::move(symbol));
  }
}

}  // namespace

void readSymbolTable(const Image& image, std::vector<ImportedSymbol>* imports, std::vector<ExportedSymbol>* exports,
                     ProblemLog& problems) {
  const auto tables = findTables(image, problems);
  if (!tables) return;
  if (imports) readImports(image, *tables, *imports, problems);
  if (exports) readExports(image, *tables, *exports, problems);
}

}  // namespace obrelle::macho
