#include "inspection/ObjectFileSymbols.h"

#include <algorithm>

#include "otool/macho/FileInput.h"
#include "otool/macho/MachOReader.h"
#include "otool/macho/Symbols.h"

namespace obrelle {

SymbolNameSet::SymbolNameSet(const std::vector<std::string_view>& names) {
  std::size_t total = 0;
  for (std::string_view name : names) total += name.size();
  text_.reserve(total);
  ends_.reserve(names.size());
  for (std::string_view name : names) {
    text_ += name;
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
}

std::string_view SymbolNameSet::at(std::size_t index) const {
  const std::uint32_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

bool SymbolNameSet::contains(std::string_view name) const {
  std::size_t low = 0;
  std::size_t high = ends_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::string_view here = at(middle);
    if (here == name) return true;
    if (here < name)
      low = middle + 1;
    else
      high = middle;
  }
  return false;
}

std::string placeOfOrdinal(std::int64_t ordinal, const std::vector<std::string>& libraries) {
  if (ordinal > 0 && static_cast<std::uint64_t>(ordinal) <= libraries.size())
    return libraries[static_cast<std::size_t>(ordinal - 1)];
  switch (ordinal) {
    case kOrdinalOfSelf:
      return "self";
    case kOrdinalOfMainExecutable:
      return "main executable";
    case kOrdinalOfFlatLookup:
      return "flat lookup";
    case kOrdinalOfWeakLookup:
      return "weak lookup";
    default:
      return "ordinal " + std::to_string(ordinal);
  }
}

namespace {

std::optional<bool> fromTrie(macho::TrieLookup lookup) {
  switch (lookup) {
    case macho::TrieLookup::Found:
      return true;
    case macho::TrieLookup::Absent:
      return false;
    case macho::TrieLookup::Malformed:
      break;
  }
  return std::nullopt;
}

macho::ByteView viewOf(const std::string& bytes) {
  return macho::ByteView({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, false);
}

}  // namespace

ExportIndex ExportIndex::ofTrie(std::string trieBytes) {
  ExportIndex index;
  index.isTrie_ = true;
  index.trie_ = std::move(trieBytes);
  return index;
}

ExportIndex ExportIndex::ofNames(SymbolNameSet names) {
  ExportIndex index;
  index.names_ = std::move(names);
  return index;
}

std::optional<bool> ExportIndex::contains(std::string_view name) const {
  if (!isTrie_) return names_.contains(name);
  return fromTrie(macho::lookUpInExportTrie(viewOf(trie_), name));
}

ExportIndex::Lookup::Lookup(const ExportIndex& index) : index_(&index), cursor_(viewOf(index.trie_)) {}

std::optional<bool> ExportIndex::Lookup::contains(std::string_view name) {
  if (!index_->isTrie_) return index_->names_.contains(name);
  return fromTrie(cursor_.lookUp(name));
}

namespace {

SymbolNameSet nameSetOf(const std::vector<macho::ExportedSymbol>& exports) {
  // The reader gives one export per name, sorted by name.
  std::vector<std::string_view> names;
  names.reserve(exports.size());
  for (const macho::ExportedSymbol& symbol : exports) names.push_back(symbol.name);
  return SymbolNameSet(names);
}

// trie: the export trie's bytes when they were read apart from the image.
void takeSymbols(const macho::Image& image, bool withImports, bool withExportNames, std::optional<std::string> trie,
                 ObjectFileSymbols& symbols) {
  macho::ImageSymbols read = macho::readSymbols(image, withExportNames);
  for (const macho::LinkedDylib& dylib : read.dylibs) {
    symbols.libraries.push_back(dylib.name);
    if (dylib.reexport()) symbols.reexportedLibraries.push_back(dylib.name);
  }
  if (withImports) {
    symbols.imports.reserve(read.imports.size());
    for (macho::ImportedSymbol& symbol : read.imports)
      symbols.imports.push_back({std::move(symbol.name), symbol.libraryOrdinal, symbol.weak});
  }
  if (withExportNames) symbols.exports = nameSetOf(read.exports);
  symbols.problems = std::move(read.problems);
  if (const macho::ExportTrieBytes inImage = macho::exportTrieOf(image); inImage.present) {
    const std::span<const unsigned char> bytes = inImage.bytes.bytes();
    symbols.exportIndex = ExportIndex::ofTrie(trie ? std::move(*trie) : std::string(bytes.begin(), bytes.end()));
  } else if (withExportNames) {
    symbols.exportIndex = ExportIndex::ofNames(symbols.exports);
  } else {
    symbols.exportIndex = ExportIndex::ofNames(nameSetOf(macho::exportsFromSymbolTable(image, symbols.problems)));
  }
}

}  // namespace

namespace {

// What holds a thin file's header and load commands, or a universal file's header, with room
// to spare: real files have a few kilobytes of load commands.
constexpr std::uint64_t kHeadBytes = 8 * 1024;

// The image of architecture in file, of which only the headers and load commands are read
// first; then the link-edit data that its symbols come from. The code, most of a file, is
// never read.
macho::ReadResult readSymbolParts(macho::PartlyReadFile& file, const std::optional<std::string>& architecture,
                                  std::optional<std::string>* trieApart, std::string& error) {
  if (!file.read(0, kHeadBytes, error)) return {};
  if (const auto universal = macho::readUniversalHeaders(file.bytes()))
    for (const macho::UniversalSlice& slice : universal->slices)
      if (!file.read(slice.offset, std::min(slice.size, kHeadBytes), error)) return {};
  macho::ReadResult result = macho::readImage(file.bytes(), architecture.value_or(""));
  if (!result.image) return result;
  const auto sliceStart = static_cast<std::uint64_t>(result.image->data.bytes().data() - file.bytes().data());
  // The 64-bit header has one reserved word more.
  const std::uint64_t commandsEnd =
      sizeof(macho::MachHeader) + (result.image->is64 ? 4 : 0) + result.image->header.sizeofcmds;
  if (commandsEnd > kHeadBytes) {
    if (!file.read(sliceStart, commandsEnd, error)) return {};
    result = macho::readImage(file.bytes(), architecture.value_or(""));
    if (!result.image) return result;
  }
  // The export trie, which the check keeps, goes straight into its own bytes when nothing
  // else reads it from the image, nor shares its place.
  const macho::ExportTrieBytes trie = macho::exportTrieOf(*result.image);
  const std::vector<macho::ByteRange> ranges = macho::symbolDataRanges(*result.image);
  bool apart = trieApart && trie.present && trie.bytes.size() > 0;
  const std::uint64_t trieOffset =
      apart ? static_cast<std::uint64_t>(trie.bytes.bytes().data() - result.image->data.bytes().data()) : 0;
  const auto overlapsTrie = [&](const macho::ByteRange& range) {
    return range.length > 0 && range.offset < trieOffset + trie.bytes.size() &&
           trieOffset < range.offset + range.length;
  };
  apart = apart && std::count_if(ranges.begin(), ranges.end(), overlapsTrie) == 1;
  for (const macho::ByteRange& range : ranges) {
    if (apart && overlapsTrie(range)) continue;
    if (!file.read(sliceStart + range.offset, range.length, error)) return {};
  }
  if (apart) {
    std::string bytes(static_cast<std::size_t>(trie.bytes.size()), '\0');
    if (!file.readInto(sliceStart + trieOffset, bytes.size(), reinterpret_cast<unsigned char*>(bytes.data()), error))
      return {};
    *trieApart = std::move(bytes);
  }
  return result;
}

}  // namespace

ObjectFileSymbols symbolsOfObjectFile(const std::string& path, const std::optional<std::string>& architecture,
                                      bool withImports, bool withExportNames) {
  ObjectFileSymbols symbols;
  macho::PartlyReadFile file;
  std::string error;
  if (!file.open(path.c_str(), error)) {
    symbols.problems.push_back(std::move(error));
    return symbols;
  }
  std::optional<std::string> trie;
  const macho::ReadResult result = readSymbolParts(file, architecture, withExportNames ? nullptr : &trie, error);
  if (!result.image) {
    symbols.problems.push_back(error.empty() ? result.error : error);
    return symbols;
  }
  takeSymbols(*result.image, withImports, withExportNames, std::move(trie), symbols);
  if (file.shrank()) {
    // What was read after the file lost bytes was zeros, not the file's.
    symbols = ObjectFileSymbols();
    symbols.problems.push_back("changed size while it was being read");
    return symbols;
  }
  symbols.read = true;
  return symbols;
}

ObjectFileSymbols symbolsOfObjectFileBytes(std::span<const unsigned char> bytes,
                                           const std::optional<std::string>& architecture, bool withImports,
                                           bool withExportNames) {
  ObjectFileSymbols symbols;
  const macho::ReadResult result = macho::readImage(bytes, architecture.value_or(""));
  if (!result.image) {
    symbols.problems.push_back(result.error);
    return symbols;
  }
  takeSymbols(*result.image, withImports, withExportNames, std::nullopt, symbols);
  symbols.read = true;
  return symbols;
}

}  // namespace obrelle
