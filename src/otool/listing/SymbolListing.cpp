// --symbols: one line per fact, each beginning with its keyword, in an order that depends on
// the file alone (the reader sorts), so that scripts and tests can compare listings as text:
//
//   architecture x86_64
//   dylib 1 load /usr/lib/libSystem.B.dylib
//   imports from chained-fixups
//   import 1 strong _malloc
//   import -3 weak _fallback
//   exports from export-trie
//   export regular,weak _shared
//   export reexport _alias -> 2 _original
#include "otool/listing/Listings.h"
#include "otool/macho/Architecture.h"
#include "otool/macho/Symbols.h"

namespace obrelle::listing {

using namespace obrelle::macho;

namespace {

const char* dylibKind(std::uint32_t cmd) {
  switch (cmd) {
    case kLcLoadWeakDylib:
      return "weak";
    case kLcReexportDylib:
      return "reexport";
    case kLcLoadUpwardDylib:
      return "upward";
    case kLcLazyLoadDylib:
      return "lazy";
    default:
      return "load";
  }
}

void printExport(const ExportedSymbol& symbol, TextBuffer& out) {
  out << "export " << exportKindName(symbol.kind);
  if (symbol.weakDefinition) out << ",weak";
  if (symbol.stubAndResolver) out << ",resolver";
  out << ' ';
  out.name(symbol.name);
  if (symbol.kind == ExportKind::ReExport) {
    out << " -> ";
    out.sdec(symbol.reexportOrdinal) << ' ';
    out.name(symbol.importedName.empty() ? symbol.name : symbol.importedName);
  } else if (symbol.kind == ExportKind::Indirect) {
    out << " -> ";
    out.name(symbol.importedName);
  }
  out << '\n';
}

}  // namespace

void printSymbols(const Image& image, TextBuffer& out, std::vector<std::string>& problems) {
  const ImageSymbols symbols = readSymbols(image);
  out << "architecture " << architectureName(image.header.cputype, image.header.cpusubtype) << '\n';
  for (std::size_t i = 0; i < symbols.dylibs.size(); ++i) {
    out << "dylib ";
    out.dec(i + 1) << ' ' << dylibKind(symbols.dylibs[i].cmd) << ' ';
    out.name(symbols.dylibs[i].name) << '\n';
  }
  out << "imports from " << importSourceName(symbols.importSource) << '\n';
  for (const auto& symbol : symbols.imports) {
    out << "import ";
    out.sdec(symbol.libraryOrdinal) << (symbol.weak ? " weak " : " strong ");
    out.name(symbol.name) << '\n';
  }
  out << "exports from " << exportSourceName(symbols.exportSource) << '\n';
  for (const auto& symbol : symbols.exports) printExport(symbol, out);
  problems.insert(problems.end(), symbols.problems.begin(), symbols.problems.end());
}

}  // namespace obrelle::listing
