#include <algorithm>
#include <cstdint>
#include <utility>

#include "otool/macho/LoadCommandKinds.h"
#include "otool/macho/SymbolReading.h"

namespace obrelle::macho {

void ProblemLog::add(std::string text) {
  if (count_++ < kMaxProblems) out_.push_back(std::move(text));
}

void ProblemLog::close() {
  if (count_ > kMaxProblems)
    out_.push_back("symbols: " + std::to_string(count_ - kMaxProblems) + " more problems like these");
  count_ = 0;
}

std::string commandPlace(const LoadCommandRecord& record) {
  return "load command " + std::to_string(record.index) + " (" + describeLoadCommand(record.cmd) + ")";
}

std::optional<ByteView> linkeditWindow(const Image& image, const LoadCommandRecord& record, const char* label,
                                       std::uint64_t offset, std::uint64_t size, ProblemLog& problems) {
  const auto window = image.data.window(offset, size);
  if (!window)
    problems.add(commandPlace(record) + ": " + label + " (offset " + std::to_string(offset) + " size " +
                 std::to_string(size) + ") runs past the end of the file (" + std::to_string(image.data.size()) +
                 " bytes)");
  return window;
}

// The first eight bytes of a name as a number that orders as the bytes do (a shorter name
// padded with zeros, which no name holds): most names differ there, and comparing numbers
// rather than texts is most of what sorting thousands of imports costs.
std::uint64_t leadingBytes(const std::string& name) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  return key;
}

void sortImports(std::vector<ImportedSymbol>& imports) {
  struct Key {
    std::uint64_t leading;
    std::size_t index;
  };
  std::vector<Key> keys(imports.size());
  for (std::size_t i = 0; i < imports.size(); ++i) keys[i] = {leadingBytes(imports[i].name), i};
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.leading != b.leading) return a.leading < b.leading;
    const ImportedSymbol& x = imports[a.index];
    const ImportedSymbol& y = imports[b.index];
    const int order = x.name.compare(y.name);
    return order != 0 ? order < 0 : x.libraryOrdinal < y.libraryOrdinal;
  });
  std::vector<ImportedSymbol> sorted;
  sorted.reserve(imports.size());
  for (const Key& key : keys) sorted.push_back(std::move(imports[key.index]));
  imports = std::move(sorted);
}

void finishImports(std::vector<ImportedSymbol>& imports) {
  sortImports(imports);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < imports.size(); ++i) {
    if (kept > 0 && imports[kept - 1].name == imports[i].name &&
        imports[kept - 1].libraryOrdinal == imports[i].libraryOrdinal) {
      imports[kept - 1].weak = imports[kept - 1].weak && imports[i].weak;
      continue;
    }
    if (kept != i) imports[kept] = std::move(imports[i]);
    ++kept;
  }
  imports.resize(kept);
}

void finishExports(std::vector<ExportedSymbol>& exports, const std::string& place, ProblemLog& problems) {
  const auto byName = [](const ExportedSymbol& a, const ExportedSymbol& b) { return a.name < b.name; };
  if (!std::is_sorted(exports.begin(), exports.end(), byName)) {
    // Sorted by index, then moved once each: an export is too large to move n log n times.
    std::vector<std::uint32_t> order(exports.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return exports[a].name < exports[b].name; });
    std::vector<ExportedSymbol> sorted;
    sorted.reserve(exports.size());
    for (const std::uint32_t i : order) sorted.push_back(std::move(exports[i]));
    exports = std::move(sorted);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < exports.size(); ++i) {
    if (kept > 0 && exports[kept - 1].name == exports[i].name) {
      problems.add(place + ": " + exports[i].name + " is exported twice");
      continue;
    }
    if (kept != i) exports[kept] = std::move(exports[i]);
    ++kept;
  }
  exports.resize(kept);
}

namespace {

bool isDylibLoad(std::uint32_t cmd) {
  return cmd == kLcLoadDylib || cmd == kLcLoadWeakDylib || cmd == kLcReexportDylib || cmd == kLcLoadUpwardDylib ||
         cmd == kLcLazyLoadDylib;
}

const LoadCommandRecord* firstCommand(const Image& image, std::initializer_list<std::uint32_t> cmds) {
  for (const auto& record : image.commands)
    if (std::find(cmds.begin(), cmds.end(), record.cmd) != cmds.end()) return &record;
  return nullptr;
}

// The trie of LC_DYLD_EXPORTS_TRIE, else the export part of LC_DYLD_INFO(_ONLY); false when
// the image has neither command.
bool readTrieExports(const Image& image, std::vector<ExportedSymbol>& exports, ProblemLog& problems) {
  if (const LoadCommandRecord* record = firstCommand(image, {kLcDyldExportsTrie})) {
    if (const auto command = record->as<LinkeditDataCommand>())
      if (const auto trie =
              linkeditWindow(image, *record, "export trie", command->dataoff, command->datasize, problems))
        readExportTrie(*trie, commandPlace(*record) + ": export trie", exports, problems);
    return true;
  }
  if (const LoadCommandRecord* record = firstCommand(image, {kLcDyldInfo, kLcDyldInfoOnly})) {
    if (const auto command = record->as<DyldInfoCommand>())
      if (const auto trie =
              linkeditWindow(image, *record, "export trie", command->export_off, command->export_size, problems))
        readExportTrie(*trie, commandPlace(*record) + ": export trie", exports, problems);
    return true;
  }
  return false;
}

}  // namespace

std::vector<LinkedDylib> linkedDylibs(const Image& image) {
  std::vector<LinkedDylib> dylibs;
  for (const auto& record : image.commands) {
    if (!isDylibLoad(record.cmd)) continue;
    LinkedDylib dylib;
    dylib.cmd = record.cmd;
    // A command too short for its name still takes its ordinal, as the loader counts it.
    if (const auto command = record.as<DylibCommand>())
      if (const auto name = record.text(command->name)) dylib.name = std::string(*name);
    dylibs.push_back(std::move(dylib));
  }
  return dylibs;
}

ExportTrieBytes exportTrieOf(const Image& image) {
  ExportTrieBytes trie;
  std::optional<ByteView> window;
  if (const LoadCommandRecord* record = firstCommand(image, {kLcDyldExportsTrie})) {
    trie.present = true;
    if (const auto command = record->as<LinkeditDataCommand>())
      window = image.data.window(command->dataoff, command->datasize);
  } else if (const LoadCommandRecord* info = firstCommand(image, {kLcDyldInfo, kLcDyldInfoOnly})) {
    trie.present = true;
    if (const auto command = info->as<DyldInfoCommand>())
      window = image.data.window(command->export_off, command->export_size);
  }
  if (window) trie.bytes = *window;
  return trie;
}

std::vector<ByteRange> symbolDataRanges(const Image& image) {
  std::vector<ByteRange> ranges;
  const LoadCommandRecord* fixups = firstCommand(image, {kLcDyldChainedFixups});
  const LoadCommandRecord* info = firstCommand(image, {kLcDyldInfo, kLcDyldInfoOnly});
  const LoadCommandRecord* trie = firstCommand(image, {kLcDyldExportsTrie});
  for (const LoadCommandRecord* record : {fixups, trie})
    if (const auto command = record ? record->as<LinkeditDataCommand>() : std::nullopt)
      ranges.push_back({command->dataoff, command->datasize});
  if (const auto command = info ? info->as<DyldInfoCommand>() : std::nullopt) {
    ranges.push_back({command->bind_off, command->bind_size});
    ranges.push_back({command->weak_bind_off, command->weak_bind_size});
    ranges.push_back({command->lazy_bind_off, command->lazy_bind_size});
    ranges.push_back({command->export_off, command->export_size});
  }
  // The symbol table, when the imports or the exports have no other source.
  const bool tableNeeded = (!fixups && !info) || (!trie && !info);
  const LoadCommandRecord* symtab = firstCommand(image, {kLcSymtab});
  if (const auto command = tableNeeded && symtab ? symtab->as<SymtabCommand>() : std::nullopt) {
    const std::uint64_t entrySize = image.is64 ? sizeof(NList64) : sizeof(NList);
    ranges.push_back({command->symoff, std::uint64_t{command->nsyms} * entrySize});
    ranges.push_back({command->stroff, command->strsize});
  }
  return ranges;
}

ImageSymbols readSymbols(const Image& image, bool withExports) {
  ImageSymbols symbols;
  symbols.dylibs = linkedDylibs(image);
  ProblemLog problems(symbols.problems);
  if (const LoadCommandRecord* record = firstCommand(image, {kLcDyldChainedFixups})) {
    symbols.importSource = ImportSource::ChainedFixups;
    readChainedFixupImports(image, *record, symbols.imports, problems);
  } else if (const LoadCommandRecord* info = firstCommand(image, {kLcDyldInfo, kLcDyldInfoOnly})) {
    symbols.importSource = ImportSource::BindOpcodes;
    readBindOpcodeImports(image, *info, symbols.imports, problems);
  }
  // Without exports, as if they came from a trie: the symbol table is then read for imports only.
  const bool fromTrie = withExports ? readTrieExports(image, symbols.exports, problems) : true;
  if (fromTrie && withExports) {
    symbols.exportSource = ExportSource::ExportTrie;
    finishExports(symbols.exports, "export trie", problems);
  }
  const bool importsFromTable = symbols.importSource == ImportSource::None;
  if ((importsFromTable || !fromTrie) && firstCommand(image, {kLcSymtab})) {
    if (importsFromTable) symbols.importSource = ImportSource::SymbolTable;
    if (!fromTrie) symbols.exportSource = ExportSource::SymbolTable;
    readSymbolTable(image, importsFromTable ? &symbols.imports : nullptr, fromTrie ? nullptr : &symbols.exports,
                    problems);
    if (!fromTrie) finishExports(symbols.exports, "symbol table", problems);
  }
  finishImports(symbols.imports);
  problems.close();
  return symbols;
}

std::vector<ImportedSymbol> importsFromSymbolTable(const Image& image, std::vector<std::string>& problems) {
  std::vector<ImportedSymbol> imports;
  ProblemLog log(problems);
  readSymbolTable(image, &imports, nullptr, log);
  finishImports(imports);
  log.close();
  return imports;
}

std::vector<ExportedSymbol> exportsFromSymbolTable(const Image& image, std::vector<std::string>& problems) {
  std::vector<ExportedSymbol> exports;
  ProblemLog log(problems);
  readSymbolTable(image, nullptr, &exports, log);
  finishExports(exports, "symbol table", log);
  log.close();
  return exports;
}

const char* importSourceName(ImportSource source) {
  switch (source) {
    case ImportSource::ChainedFixups:
      return "chained-fixups";
    case ImportSource::BindOpcodes:
      return "bind-opcodes";
    case ImportSource::SymbolTable:
      return "symbol-table";
    case ImportSource::None:
      break;
  }
  return "none";
}

const char* exportSourceName(ExportSource source) {
  switch (source) {
    case ExportSource::ExportTrie:
      return "export-trie";
    case ExportSource::SymbolTable:
      return "symbol-table";
    case ExportSource::None:
      break;
  }
  return "none";
}

const char* exportKindName(ExportKind kind) {
  switch (kind) {
    case ExportKind::Regular:
      return "regular";
    case ExportKind::ThreadLocal:
      return "thread-local";
    case ExportKind::Absolute:
      return "absolute";
    case ExportKind::ReExport:
      return "reexport";
    case ExportKind::Indirect:
      break;
  }
  return "indirect";
}

}  // namespace obrelle::macho
