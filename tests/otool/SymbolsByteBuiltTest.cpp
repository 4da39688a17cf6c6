// The symbols of files written byte by byte: what no linker at hand writes (symbol-table-only
// files, every special ordinal, every import format, every export kind, a universal file)
// and what no linker writes at all (broken tries, chained-fixup headers and opcode streams),
// each with the --symbols listing it gives or the problems it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "otool/listing/Listings.h"
#include "otool/macho/Symbols.h"
#include "otool/tool/Program.h"
#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"

namespace obrelle::testing {
namespace {

constexpr std::uint32_t kX86_64 = 0x01000007, kArm64 = 0x0100000c, kPpc = 18;
constexpr std::uint32_t kLoadDylib = 0xc, kLoadWeakDylib = 0x80000018, kReexportDylib = 0x8000001f,
                        kUpwardDylib = 0x80000023, kLazyDylib = 0x20;
constexpr std::uint32_t kSymtab = 0x2, kDysymtab = 0xb, kDyldInfoOnly = 0x80000022, kExportsTrie = 0x80000033,
                        kChainedFixups = 0x80000034;
constexpr std::uint32_t kTwoLevel = 0x80;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes text(const std::string& s) {
  Bytes out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

Bytes uleb(std::uint64_t value) {
  Bytes out;
  do {
    const auto byte = static_cast<unsigned char>(value & 0x7f);
    value >>= 7;
    out.push_back(value ? byte | 0x80 : byte);
  } while (value);
  return out;
}

Bytes sleb(std::int64_t value) {
  Bytes out;
  for (bool more = true; more;) {
    auto byte = static_cast<unsigned char>(value & 0x7f);
    value >>= 7;
    more = !((value == 0 && !(byte & 0x40)) || (value == -1 && (byte & 0x40)));
    out.push_back(more ? byte | 0x80 : byte);
  }
  return out;
}

Bytes le(std::uint64_t value, int size, bool big = false) {
  Bytes out;
  for (int i = 0; i < size; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * (big ? size - 1 - i : i))));
  return out;
}

// --- export tries ---------------------------------------------------------------------------

// A trie written as nodes, each with its terminal bytes and its edges. Child offsets are
// written as two-byte ULEB128 (padded), so every node's size is known before the offsets
// are: an edge may lead anywhere, backwards and twice included. A raw edge gives its offset.
struct Edge {
  std::string label;
  std::uint64_t child;
  bool raw = false;
};
struct Node {
  Bytes terminal;
  std::vector<Edge> edges;
};

Bytes trieBytes(const std::vector<Node>& nodes) {
  std::vector<std::uint64_t> offsets;
  std::uint64_t at = 0;
  for (const Node& node : nodes) {
    offsets.push_back(at);
    at += uleb(node.terminal.size()).size() + node.terminal.size() + 1;
    for (const Edge& edge : node.edges) at += edge.label.size() + 1 + 2;
  }
  Bytes out;
  for (const Node& node : nodes) {
    out = out + uleb(node.terminal.size()) + node.terminal;
    out.push_back(static_cast<unsigned char>(node.edges.size()));
    for (const Edge& edge : node.edges) {
      const std::uint64_t offset = edge.raw ? edge.child : offsets.at(edge.child);
      out = out + text(edge.label) +
            Bytes{static_cast<unsigned char>(0x80 | (offset & 0x7f)), static_cast<unsigned char>(offset >> 7)};
    }
  }
  return out;
}

Bytes regular(std::uint64_t flags = 0) { return uleb(flags) + uleb(0x1000); }
Bytes reexport(std::uint64_t ordinal, const std::string& importedName) {
  return uleb(0x08) + uleb(ordinal) + text(importedName);
}

// A root whose edges are the whole names, each to a leaf with the given terminal.
Bytes flatTrie(const std::vector<std::pair<std::string, Bytes>>& exports) {
  std::vector<Node> nodes(1);
  for (std::size_t i = 0; i < exports.size(); ++i) {
    nodes[0].edges.push_back({exports[i].first, i + 1});
    nodes.push_back({exports[i].second, {}});
  }
  return trieBytes(nodes);
}

// --- images ---------------------------------------------------------------------------------

MachOBytes x86Dylib(std::uint32_t flags = kTwoLevel) { return MachOBytes(true, false, kX86_64, 3, 6, flags); }

MachOBytes& withDylibs(MachOBytes& image) {
  return image.dylib(kLoadDylib, "/usr/lib/libA.dylib", 0x10000, 0x10000)
      .dylib(kLoadWeakDylib, "/usr/lib/libB.dylib", 0x10000, 0x10000);
}

// LC_DYLD_INFO_ONLY with the given streams and export trie; rebase is empty.
MachOBytes& dyldInfo(MachOBytes& image, const Bytes& bind, const Bytes& weakBind, const Bytes& lazyBind,
                     const Bytes& trie) {
  const auto size = [](const Bytes& b) { return static_cast<std::uint32_t>(b.size()); };
  return image.commandWithData(kDyldInfoOnly,
                               {0, 0, 0, size(bind), 0, size(weakBind), 0, size(lazyBind), 0, size(trie)},
                               {{2, bind}, {4, weakBind}, {6, lazyBind}, {8, trie}});
}

MachOBytes& linkeditCommand(MachOBytes& image, std::uint32_t cmd, const Bytes& data) {
  return image.commandWithData(cmd, {0, static_cast<std::uint32_t>(data.size())}, {{0, data}});
}

Bytes nlist(std::uint32_t strx, std::uint8_t type, std::uint8_t sect, std::uint16_t desc, std::uint64_t value,
            bool is64 = true, bool big = false) {
  return le(strx, 4, big) + Bytes{type, sect} + le(desc, 2, big) + le(value, is64 ? 8 : 4, big);
}

// A 64-bit segment whose sections have the given types, for the thread-local variables.
MachOBytes& segmentWithSections(MachOBytes& image, const std::vector<std::uint32_t>& types) {
  std::vector<std::uint32_t> words(16, 0);
  words[14] = static_cast<std::uint32_t>(types.size());
  for (std::uint32_t type : types) {
    std::vector<std::uint32_t> section(20, 0);
    section[16] = type;
    words.insert(words.end(), section.begin(), section.end());
  }
  return image.command(0x19, words);
}

struct SymbolCase {
  std::string name;
  Bytes bytes;
  std::string listing;                // --symbols without its path line
  std::vector<std::string> problems;  // each a piece of one problem, in order
};

void PrintTo(const SymbolCase& c, std::ostream* os) { *os << c.name; }

std::string listingOf(const Bytes& bytes, std::vector<std::string>& problems) {
  const auto read = macho::readImage(bytes);
  if (!read.image) return "no image: " + read.error;
  listing::TextBuffer out;
  listing::printSymbols(*read.image, out, problems);
  return out.text();
}

class SymbolsOfByteBuiltFile : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(SymbolsOfByteBuiltFile, ListsThemOrNamesTheFault) {
  const SymbolCase& c = GetParam();
  std::vector<std::string> problems;
  EXPECT_EQ(listingOf(c.bytes, problems), c.listing);
  ASSERT_EQ(problems.size(), c.problems.size()) << ::testing::PrintToString(problems);
  for (std::size_t i = 0; i < problems.size(); ++i)
    EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << problems[i] << "\nlacks: " << c.problems[i];
}

std::string caseName(const ::testing::TestParamInfo<SymbolCase>& info) { return info.param.name; }

// The listing of an x86_64 image with the two dylibs of withDylibs().
std::string listing(const std::string& importSource, const std::string& imports, const std::string& exportSource,
                    const std::string& exports) {
  return "architecture x86_64\ndylib 1 load /usr/lib/libA.dylib\ndylib 2 weak /usr/lib/libB.dylib\nimports from " +
         importSource + "\n" + imports + "exports from " + exportSource + "\n" + exports;
}

// --- symbol tables --------------------------------------------------------------------------

struct Sym {
  std::string name;
  std::uint8_t type;
  std::uint8_t sect = 0;
  std::uint16_t desc = 0;
  std::uint64_t value = 0;
  std::string indirect = {};  // N_INDR: the name it stands for, whose string index is the value
};

// LC_SYMTAB over the symbols, each name in the string table in turn (strx 999 when the name
// is "!"), then LC_DYSYMTAB when ranges are given (iextdefsym, nextdefsym, iundefsym,
// nundefsym).
MachOBytes& symbolTable(MachOBytes& image, const std::vector<Sym>& syms, bool is64 = true, bool big = false,
                        const std::vector<std::uint32_t>& ranges = {}) {
  Bytes strings{0};
  std::vector<std::uint32_t> strx;
  const auto add = [&](const std::string& name) {
    strx.push_back(name == "!" ? 999 : static_cast<std::uint32_t>(strings.size()));
    strings = strings + text(name);
  };
  for (const Sym& sym : syms) add(sym.name);
  Bytes table;
  for (std::size_t i = 0; i < syms.size(); ++i) {
    std::uint64_t value = syms[i].value;
    if (!syms[i].indirect.empty()) {
      value = strings.size();
      strings = strings + text(syms[i].indirect);
    }
    table = table + nlist(strx[i], syms[i].type, syms[i].sect, syms[i].desc, value, is64, big);
  }
  const auto count = static_cast<std::uint32_t>(syms.size());
  image.commandWithData(kSymtab, {0, count, 0, static_cast<std::uint32_t>(strings.size())}, {{0, table}, {2, strings}});
  if (!ranges.empty()) {
    std::vector<std::uint32_t> words(18, 0);
    words[0] = 0, words[1] = 0;  // no locals are listed
    std::copy(ranges.begin(), ranges.end(), words.begin() + 2);
    image.command(kDysymtab, words);
  }
  return image;
}

constexpr std::uint8_t kUndef = 0x01, kSect = 0x0f, kAbs = 0x03, kIndr = 0x0b, kPbud = 0x0d;

std::vector<Sym> everyKindOfSymbol() {
  return {
      {"_local", 0x0e, 1},
      {"_stab", 0x24},
      {"_defined", kSect, 1},
      {"_weakdef", kSect, 1, 0x80},
      {"_private", kSect | 0x10, 1},
      {"_abs", kAbs},
      {"_indirect", kIndr, 0, 0, 0, "_defined"},
      {"_resolved", kSect, 1, 0x100},
      {"_tlv", kSect, 2},
      {"_undefA", kUndef, 0, 1 << 8},
      {"_undefWeak", kUndef, 0, (2 << 8) | 0x40},
      {"_dynamic", kUndef, 0, 0xfe << 8},
      {"_fromExec", kUndef, 0, 0xff << 8},
      {"_self", kUndef, 0, 0},
      {"_twice", kUndef, 0, (1 << 8) | 0x40},
      {"_twice", kUndef, 0, 1 << 8},
      {"_twice", kUndef, 0, 3 << 8},
      {"_common", kUndef, 0, 0, 16},
      {"_prebound", kPbud, 0, 4 << 8},
  };
}

Bytes everyKindOfSymbolImage(std::uint32_t flags) {
  MachOBytes image = x86Dylib(flags);
  image.dylib(kLoadDylib, "/usr/lib/libA.dylib", 0x10000, 0x10000)
      .dylib(kLoadWeakDylib, "/usr/lib/libB.dylib", 0x10000, 0x10000)
      .dylib(kReexportDylib, "/usr/lib/libC.dylib", 0x10000, 0x10000)
      .dylib(kUpwardDylib, "/usr/lib/libD.dylib", 0x10000, 0x10000)
      .dylib(kLazyDylib, "/usr/lib/libE.dylib", 0x10000, 0x10000);
  segmentWithSections(image, {0, 0x13});
  return symbolTable(image, everyKindOfSymbol()).bytes();
}

const char* const kEveryExport =
    "export absolute _abs\n"
    "export regular _defined\n"
    "export indirect _indirect -> _defined\n"
    "export regular,resolver _resolved\n"
    "export thread-local _tlv\n"
    "export regular,weak _weakdef\n";

std::vector<Sym> rangedSymbols() {
  return {
      {"_hiddenUndef", kUndef, 0, 1 << 8}, {"_def", kSect, 1}, {"_undef", kUndef, 0, 1 << 8}, {"_outside", kSect, 1}};
}

std::vector<SymbolCase> symbolTableCases() {
  std::vector<SymbolCase> all;
  all.push_back({"SymbolTableTwoLevel",
                 everyKindOfSymbolImage(kTwoLevel),
                 "architecture x86_64\n"
                 "dylib 1 load /usr/lib/libA.dylib\n"
                 "dylib 2 weak /usr/lib/libB.dylib\n"
                 "dylib 3 reexport /usr/lib/libC.dylib\n"
                 "dylib 4 upward /usr/lib/libD.dylib\n"
                 "dylib 5 lazy /usr/lib/libE.dylib\n"
                 "imports from symbol-table\n"
                 "import -2 strong _dynamic\n"
                 "import -1 strong _fromExec\n"
                 "import 4 strong _prebound\n"
                 "import 0 strong _self\n"
                 "import 1 strong _twice\n"
                 "import 3 strong _twice\n"
                 "import 1 strong _undefA\n"
                 "import 2 weak _undefWeak\n"
                 "exports from symbol-table\n" +
                     std::string(kEveryExport),
                 {}});
  // Without MH_TWOLEVEL every import is looked up in every library, whatever n_desc says.
  all.push_back({"SymbolTableFlatNamespace",
                 everyKindOfSymbolImage(0),
                 "architecture x86_64\n"
                 "dylib 1 load /usr/lib/libA.dylib\n"
                 "dylib 2 weak /usr/lib/libB.dylib\n"
                 "dylib 3 reexport /usr/lib/libC.dylib\n"
                 "dylib 4 upward /usr/lib/libD.dylib\n"
                 "dylib 5 lazy /usr/lib/libE.dylib\n"
                 "imports from symbol-table\n"
                 "import -2 strong _dynamic\n"
                 "import -2 strong _fromExec\n"
                 "import -2 strong _prebound\n"
                 "import -2 strong _self\n"
                 "import -2 strong _twice\n"
                 "import -2 strong _undefA\n"
                 "import -2 weak _undefWeak\n"
                 "exports from symbol-table\n" +
                     std::string(kEveryExport),
                 {}});
  {
    MachOBytes image(false, true, kPpc, 0, 2, kTwoLevel);
    image.dylib(kLoadDylib, "/usr/lib/libA.dylib", 0x10000, 0x10000)
        .dylib(kLoadWeakDylib, "/usr/lib/libB.dylib", 0x10000, 0x10000);
    symbolTable(image, {{"_undef", kUndef, 0, (2 << 8) | 0x40}, {"_def", kSect, 1, 0x80}}, false, true);
    all.push_back({"SymbolTableBigEndian32",
                   image.bytes(),
                   "architecture ppc\n"
                   "dylib 1 load /usr/lib/libA.dylib\n"
                   "dylib 2 weak /usr/lib/libB.dylib\n"
                   "imports from symbol-table\n"
                   "import 2 weak _undef\n"
                   "exports from symbol-table\n"
                   "export regular,weak _def\n",
                   {}});
  }
  {
    MachOBytes image = x86Dylib();
    withDylibs(image);
    symbolTable(image, rangedSymbols(), true, false, {1, 1, 2, 1});
    all.push_back({"DysymtabRanges",
                   image.bytes(),
                   listing("symbol-table", "import 1 strong _undef\n", "symbol-table", "export regular _def\n"),
                   {}});
  }
  {
    MachOBytes image = x86Dylib();
    withDylibs(image);
    symbolTable(image, rangedSymbols(), true, false, {1, 1, 2, 5});
    all.push_back({"DysymtabRangesPastTheTable",
                   image.bytes(),
                   listing("symbol-table", "import 1 strong _hiddenUndef\nimport 1 strong _undef\n", "symbol-table",
                           "export regular _def\nexport regular _outside\n"),
                   {"(LC_DYSYMTAB): its symbol ranges run past nsyms 4; the whole symbol table is read"}});
  }
  {
    MachOBytes image = x86Dylib();
    withDylibs(image);
    symbolTable(image, {{"!", kUndef, 0, 1 << 8}, {"_good", kUndef, 0, 1 << 8}, {"!", kSect, 1}});
    all.push_back({"BadStringIndex",
                   image.bytes(),
                   listing("symbol-table", "import 1 strong _good\n", "symbol-table", ""),
                   {"symbol table: symbol 0: n_strx 999 does not lead to a name inside the string table",
                    "symbol table: symbol 2: n_strx 999"}});
  }
  {
    MachOBytes image = x86Dylib();
    withDylibs(image).command(kSymtab, {0x100000, 10, 0, 0});
    all.push_back({"SymbolTablePastTheEnd",
                   image.bytes(),
                   listing("symbol-table", "", "symbol-table", ""),
                   {"(LC_SYMTAB): symbol table (offset 1048576 size 160) runs past the end of the file"}});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(SymbolTables, SymbolsOfByteBuiltFile, ::testing::ValuesIn(symbolTableCases()), caseName);

}  // namespace
}  // namespace obrelle::testing
