#include "inspection/ObjectFileSymbols.h"

#include <algorithm>

#include "otool/macho/MachOReader.h"
#include "otool/macho/Symbols.h"
#include "otool/tool/FileInput.h"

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

namespace {

void takeSymbols(const macho::Image& image, bool withImports, ObjectFileSymbols& symbols) {
  macho::ImageSymbols read = macho::readSymbols(image);
  for (const macho::LinkedDylib& dylib : read.dylibs) {
    symbols.libraries.push_back(dylib.name);
    if (dylib.reexport()) symbols.reexportedLibraries.push_back(dylib.name);
  }
  if (withImports) {
    symbols.imports.reserve(read.imports.size());
    for (macho::ImportedSymbol& symbol : read.imports)
      symbols.imports.push_back({std::move(symbol.name), symbol.libraryOrdinal, symbol.weak});
  }
  // The reader gives one export per name, sorted by name.
  std::vector<std::string_view> names;
  names.reserve(read.exports.size());
  for (const macho::ExportedSymbol& symbol : read.exports) names.push_back(symbol.name);
  symbols.exports = SymbolNameSet(names);
  symbols.problems = std::move(read.problems);
}

}  // namespace

ObjectFileSymbols symbolsOfObjectFile(const std::string& path, const std::optional<std::string>& architecture,
                                      bool withImports) {
  ObjectFileSymbols symbols;
  tool::MappedFile file;
  std::string error;
  if (!file.open(path.c_str(), error)) {
    symbols.problems.push_back(std::move(error));
    return symbols;
  }
  const macho::ReadResult result = macho::readImage(file.bytes(), architecture.value_or(""));
  if (!result.image) {
    symbols.problems.push_back(result.error);
    return symbols;
  }
  takeSymbols(*result.image, withImports, symbols);
  if (file.shrank()) {
    // What was read after the file lost bytes was zeros, not the file's.
    symbols = ObjectFileSymbols();
    symbols.problems.push_back("changed size while it was being read");
    return symbols;
  }
  symbols.read = true;
  return symbols;
}

}  // namespace obrelle
