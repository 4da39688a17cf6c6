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

// LC_DYSYMTAB's ranges, sound and not, and tables that do not hold what they claim.
std::vector<SymbolCase> symbolTableFaultCases() {
  std::vector<SymbolCase> all;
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
  for (auto& c : symbolTableFaultCases()) all.push_back(std::move(c));
  return all;
}

INSTANTIATE_TEST_SUITE_P(SymbolTables, SymbolsOfByteBuiltFile, ::testing::ValuesIn(symbolTableCases()), caseName);

// --- bind opcodes ---------------------------------------------------------------------------

Bytes op(std::uint8_t opcode) { return Bytes{opcode}; }
Bytes symbol(const std::string& name, std::uint8_t flags = 0) { return op(0x40 | flags) + text(name); }

Bytes withBindStreams(const Bytes& bind, const Bytes& weakBind = {}, const Bytes& lazyBind = {}) {
  MachOBytes image = x86Dylib();
  withDylibs(image);
  return dyldInfo(image, bind, weakBind, lazyBind, flatTrie({{"_mine", regular()}})).bytes();
}

// Every opcode, every special ordinal; what follows the first DONE of the bind stream is
// never read.
Bytes everyOpcode() {
  const Bytes bind = op(0x30) + symbol("_self") + op(0x90) +                                   // the image itself
                     op(0x3f) + symbol("_exec") + op(0x90) +                                   // -1
                     op(0x3e) + symbol("_flat") + op(0x90) +                                   // -2
                     op(0x3d) + symbol("_lookup") + op(0x90) +                                 // -3
                     op(0x20) + uleb(300) + symbol("_far") + op(0x51) + op(0x60) + sleb(-8) +  //
                     op(0x72) + uleb(0x10) + op(0x80) + uleb(8) + op(0xa0) + uleb(8) +         //
                     op(0x11) + symbol("_weakimp", 1) + op(0xb1) +                             //
                     op(0x12) + symbol("_many") + op(0xc0) + uleb(std::uint64_t{1} << 40) + uleb(8) +  //
                     op(0xd0) + uleb(4) + op(0x11) + symbol("_threaded") + op(0x90) + op(0xd1) +       //
                     op(0x00) + op(0xe0);
  const Bytes weakBind = symbol("_coalesced") + op(0x90) + symbol("_strongdef", 8) + op(0x90) + op(0x00);
  const Bytes lazyBind = op(0x72) + uleb(0) + op(0x11) + symbol("_lazy1") + op(0x90) + op(0x00) +  //
                         op(0x72) + uleb(8) + op(0x12) + symbol("_lazy2", 1) + op(0x90) + op(0x00) + op(0x72) +
                         uleb(16) + op(0x11) + symbol("_lazy1") + op(0x90) + op(0x00);
  return withBindStreams(bind, weakBind, lazyBind);
}

std::vector<SymbolCase> opcodeCases() {
  const std::string mine = "export regular _mine\n";
  std::vector<SymbolCase> all;
  all.push_back({"EveryOpcode",
                 everyOpcode(),
                 listing("bind-opcodes",
                         "import -3 strong _coalesced\n"
                         "import -1 strong _exec\n"
                         "import 300 strong _far\n"
                         "import -2 strong _flat\n"
                         "import 1 strong _lazy1\n"
                         "import 2 weak _lazy2\n"
                         "import -3 strong _lookup\n"
                         "import 2 strong _many\n"
                         "import 0 strong _self\n"
                         "import 1 strong _threaded\n"
                         "import 1 weak _weakimp\n",
                         "export-trie", mine),
                 {}});
  all.push_back({"UnknownOpcode",
                 withBindStreams(op(0x11) + symbol("_a") + op(0x90) + op(0xe0)),
                 listing("bind-opcodes", "import 1 strong _a\n", "export-trie", mine),
                 {"(LC_DYLD_INFO_ONLY): bind opcodes at offset 6: unknown opcode 0xe0"}});
  all.push_back({"UnknownThreadedOpcode",
                 withBindStreams(op(0xd5)),
                 listing("bind-opcodes", "", "export-trie", mine),
                 {"bind opcodes at offset 0: unknown opcode 0xd5"}});
  all.push_back({"BindBeforeAnySymbol",
                 withBindStreams(op(0x11) + op(0x90)),
                 listing("bind-opcodes", "", "export-trie", mine),
                 {"bind opcodes at offset 1: a bind before any symbol is named"}});
  all.push_back({"OrdinalOverflows64Bits",
                 withBindStreams(op(0x20) + Bytes(10, 0xff) + Bytes{0x01}),
                 listing("bind-opcodes", "", "export-trie", mine),
                 {"bind opcodes: ULEB128 at offset 1 overflows 64 bits"}});
  all.push_back({"OrdinalOutOfRange",
                 withBindStreams(op(0x20) + uleb(70000) + symbol("_a") + op(0x90)),
                 listing("bind-opcodes", "", "export-trie", mine),
                 {"bind opcodes at offset 0: library ordinal 70000 is out of range"}});
  all.push_back({"SymbolWithoutNul",
                 withBindStreams(op(0x11) + op(0x40) + Bytes{'_', 'a'}),
                 listing("bind-opcodes", "", "export-trie", mine),
                 {"bind opcodes: the text at offset 2 has no terminating NUL"}});
  all.push_back({"FaultInTheLazyStreamKeepsTheOthers",
                 withBindStreams(op(0x11) + symbol("_a") + op(0x90), {}, op(0x12) + symbol("_b") + op(0x90) + op(0xf0)),
                 listing("bind-opcodes", "import 1 strong _a\nimport 2 strong _b\n", "export-trie", mine),
                 {"lazy-bind opcodes at offset 6: unknown opcode 0xf0"}});
  {
    MachOBytes image = x86Dylib();
    withDylibs(image).command(kDyldInfoOnly, {0, 0, 0x100000, 8, 0, 0, 0, 0, 0, 0});
    all.push_back({"StreamOutsideTheFile",
                   image.bytes(),
                   listing("bind-opcodes", "", "export-trie", ""),
                   {"bind opcodes (offset 1048576 size 8) runs past the end of the file"}});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(BindOpcodes, SymbolsOfByteBuiltFile, ::testing::ValuesIn(opcodeCases()), caseName);

// --- chained fixups -------------------------------------------------------------------------

struct ChainedImport {
  std::uint32_t ordinal;  // as the format holds it: 8 bits, or 16 in the 64-bit format
  bool weak;
  std::string name;
};

// The data of LC_DYLD_CHAINED_FIXUPS: the header, the imports right after it, then the names.
Bytes chainedData(std::uint32_t format, const std::vector<ChainedImport>& imports) {
  const std::uint32_t entrySize = format == 1 ? 4 : format == 2 ? 8 : 16;
  const auto count = static_cast<std::uint32_t>(imports.size());
  const std::uint32_t symbolsOffset = 28 + count * entrySize;
  Bytes table, names;
  for (const auto& import : imports) {
    const auto nameOffset = static_cast<std::uint64_t>(names.size());
    names = names + text(import.name);
    if (format == 3) {
      table = table + le(import.ordinal | (std::uint64_t{import.weak} << 16) | (nameOffset << 32), 8) + le(0, 8);
    } else {
      table = table + le(import.ordinal | (std::uint32_t{import.weak} << 8) | (nameOffset << 9), 4);
      if (format == 2) table = table + le(0, 4);
    }
  }
  return le(0, 4) + le(0, 4) + le(28, 4) + le(symbolsOffset, 4) + le(count, 4) + le(format, 4) + le(0, 4) + table +
         names;
}

void patch32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  const Bytes word = le(value, 4);
  std::copy(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

Bytes withChainedFixups(const Bytes& data) {
  MachOBytes image = x86Dylib();
  withDylibs(image);
  linkeditCommand(image, kChainedFixups, data);
  return linkeditCommand(image, kExportsTrie, flatTrie({{"_mine", regular()}})).bytes();
}

std::vector<ChainedImport> narrowImports() {
  return {{1, false, "_one"},     {0, false, "_self"},      {0xff, false, "_exec"},
          {0xfe, false, "_flat"}, {0xfd, false, "_lookup"}, {2, true, "_opt"}};
}

std::vector<SymbolCase> chainedCases() {
  const std::string mine = "export regular _mine\n";
  const std::string narrow =
      "import -1 strong _exec\n"
      "import -2 strong _flat\n"
      "import -3 strong _lookup\n"
      "import 1 strong _one\n"
      "import 2 weak _opt\n"
      "import 0 strong _self\n";
  std::vector<SymbolCase> all;
  all.push_back({"ChainedImport",
                 withChainedFixups(chainedData(1, narrowImports())),
                 listing("chained-fixups", narrow, "export-trie", mine),
                 {}});
  all.push_back({"ChainedImportAddend",
                 withChainedFixups(chainedData(2, narrowImports())),
                 listing("chained-fixups", narrow, "export-trie", mine),
                 {}});
  all.push_back({"ChainedImportAddend64",
                 withChainedFixups(chainedData(3, {{0xffff, false, "_exec"},
                                                   {0xfffe, false, "_flat"},
                                                   {300, false, "_far"},
                                                   {1, true, "_opt"},
                                                   {1, false, "_opt"},
                                                   {0xfd, false, "_wide"}})),
                 listing("chained-fixups",
                         "import -1 strong _exec\n"
                         "import 300 strong _far\n"
                         "import -2 strong _flat\n"
                         "import 1 strong _opt\n"
                         "import 253 strong _wide\n",
                         "export-trie", mine),
                 {}});
  {
    // The loader takes chained fixups over the opcodes when an image has both.
    MachOBytes image = x86Dylib();
    withDylibs(image);
    linkeditCommand(image, kChainedFixups, chainedData(1, {{1, false, "_chained"}}));
    dyldInfo(image, op(0x11) + symbol("_opcodes") + op(0x90), {}, {}, flatTrie({{"_mine", regular()}}));
    all.push_back({"ChainedFixupsBeforeOpcodes",
                   image.bytes(),
                   listing("chained-fixups", "import 1 strong _chained\n", "export-trie", mine),
                   {}});
  }
  const auto broken = [&](const std::string& name, std::size_t at, std::uint32_t value, const std::string& problem) {
    Bytes data = chainedData(1, narrowImports());
    patch32(data, at, value);
    all.push_back({name, withChainedFixups(data), listing("chained-fixups", "", "export-trie", mine), {problem}});
  };
  broken("UnknownVersion", 0, 1, "(LC_DYLD_CHAINED_FIXUPS): fixups_version 1 is unknown");
  broken("UnknownImportsFormat", 20, 4, "imports_format 4 is unknown");
  broken("CompressedSymbols", 24, 1, "symbols_format 1 (compressed symbols) is not read");
  broken("ImportsPastTheData", 16, 1000, "imports_offset 28 imports_count 1000 runs past the end of the data");
  broken("ImportsOffsetPastTheData", 8, 0xfffffff0, "imports_offset 4294967280 imports_count 6 runs past the end");
  broken("SymbolsPastTheData", 12, 5000, "symbols_offset 5000 lies past the end of the data");
  all.push_back({"DataTooSmallForItsHeader",
                 withChainedFixups(Bytes(10, 0)),
                 listing("chained-fixups", "", "export-trie", mine),
                 {"the data (10 bytes) is too small for its header (28 bytes)"}});
  {
    Bytes data = chainedData(1, {{1, false, "_good"}, {1, false, "_bad"}});
    patch32(data, 32, 1 | (4000u << 9));
    all.push_back({"NameOutsideTheSymbols",
                   withChainedFixups(data),
                   listing("chained-fixups", "import 1 strong _good\n", "export-trie", mine),
                   {"import 1: name_offset 4000 does not lead to a name inside the symbols"}});
  }
  {
    MachOBytes image = x86Dylib();
    withDylibs(image).command(kChainedFixups, {0x100000, 64});
    all.push_back({"DataOutsideTheFile",
                   image.bytes(),
                   listing("chained-fixups", "", "none", ""),
                   {"chained fixups (offset 1048576 size 64) runs past the end of the file"}});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(ChainedFixups, SymbolsOfByteBuiltFile, ::testing::ValuesIn(chainedCases()), caseName);

// --- export tries ---------------------------------------------------------------------------

Bytes withTrie(const Bytes& trie) {
  MachOBytes image = x86Dylib();
  withDylibs(image);
  return linkeditCommand(image, kExportsTrie, trie).bytes();
}

// Every kind of export, in a trie that shares prefixes.
std::vector<Node> everyExportKind() {
  return {
      {{}, {{"_", 1}}},
      {{}, {{"regular", 2}, {"weak", 3}, {"tlv", 4}, {"abs", 5}, {"stub", 6}, {"alias", 7}, {"same", 8}}},
      {regular(), {{"2", 9}}},
      {regular(0x04), {}},
      {regular(0x01), {}},
      {regular(0x02), {}},
      {uleb(0x10) + uleb(0x1000) + uleb(0x2000), {}},
      {reexport(2, "_orig"), {}},
      {reexport(1, ""), {}},
      {regular(), {}},
  };
}

// A chain of nodes, one "a" edge each, deeper than any real name; one terminal near the top.
std::vector<Node> deepChain() {
  std::vector<Node> nodes(1);
  nodes[0].edges.push_back({"_", 1});
  for (std::uint64_t i = 1; i <= 1100; ++i) nodes.push_back({i == 3 ? regular() : Bytes{}, {{"a", i + 1}}});
  nodes.push_back({regular(), {}});
  return nodes;
}

std::vector<SymbolCase> trieCases() {
  const auto exportsOnly = [](const std::string& exports) { return listing("none", "", "export-trie", exports); };
  std::vector<SymbolCase> all;
  all.push_back({"EveryKind",
                 withTrie(trieBytes(everyExportKind())),
                 exportsOnly("export absolute _abs\n"
                             "export reexport _alias -> 2 _orig\n"
                             "export regular _regular\n"
                             "export regular _regular2\n"
                             "export reexport _same -> 1 _same\n"
                             "export regular,resolver _stub\n"
                             "export thread-local _tlv\n"
                             "export regular,weak _weak\n"),
                 {}});
  {
    MachOBytes image = x86Dylib();
    withDylibs(image);
    dyldInfo(image, {}, {}, {}, flatTrie({{"_old", regular()}}));
    all.push_back(
        {"TrieOfDyldInfo", image.bytes(), listing("bind-opcodes", "", "export-trie", "export regular _old\n"), {}});
  }
  all.push_back({"EmptyTrie", withTrie({}), exportsOnly(""), {}});
  all.push_back({"Loop",
                 withTrie(trieBytes({{{}, {{"_a", 1}}}, {regular(), {{"b", 0}}}})),
                 exportsOnly("export regular _a\n"),
                 {"export trie: node at offset 7: the edge \"b\" loops back to the node at offset 0"}});
  all.push_back({"NodeReachedTwice",
                 withTrie(trieBytes({{{}, {{"_a", 1}, {"_b", 1}}}, {regular(), {}}})),
                 exportsOnly("export regular _a\n"),
                 {"the edge \"_b\" leads to the node at offset 12, which another edge reached first"}});
  all.push_back({"EdgeOutsideTheTrie",
                 withTrie(trieBytes({{{}, {{"_a", 1}, {"_x", 5000, true}}}, {regular(), {}}})),
                 exportsOnly("export regular _a\n"),
                 {"the edge \"_x\" leads to offset 5000, outside the trie (17 bytes)"}});
  all.push_back({"HugeUleb",
                 withTrie(Bytes(10, 0xff) + Bytes{0x01}),
                 exportsOnly(""),
                 {"node at offset 0: ULEB128 at offset 0 overflows 64 bits"}});
  all.push_back({"TerminalPastTheEnd",
                 withTrie(uleb(50) + Bytes{0}),
                 exportsOnly(""),
                 {"its terminal size 50 runs past the end of the trie (2 bytes)"}});
  all.push_back({"DeepNesting",
                 withTrie(trieBytes(deepChain())),
                 exportsOnly("export regular _aa\n"),
                 {"nests deeper than 1024 nodes"}});
  all.push_back({"UnknownKind",
                 withTrie(flatTrie({{"_odd", uleb(3) + uleb(0)}, {"_ok", regular()}})),
                 exportsOnly("export regular _ok\n"),
                 {"the export _odd has the unknown kind 3"}});
  all.push_back({"TruncatedReexport",
                 withTrie(flatTrie({{"_r", uleb(0x08)}})),
                 exportsOnly(""),
                 {"the export _r: ULEB128 at offset 1 runs past the end (1 bytes)"}});
  all.push_back({"EdgeWithoutNul",
                 withTrie(Bytes{0x00, 0x01, '_', 'a'}),
                 exportsOnly(""),
                 {"node at offset 0: its edges: the text at offset 2 has no terminating NUL"}});
  {
    // The last node ends after its terminal, without the count of its edges.
    Bytes trie = trieBytes({{{}, {{"_a", 1}}}, {regular(), {}}});
    trie.pop_back();
    all.push_back({"NoEdgeCount",
                   withTrie(trie),
                   exportsOnly("export regular _a\n"),
                   {"node at offset 7: its edge count: offset 11 lies past the end (11 bytes)"}});
  }
  {
    MachOBytes image = x86Dylib();
    withDylibs(image).command(kExportsTrie, {0x100000, 16});
    all.push_back({"TrieOutsideTheFile",
                   image.bytes(),
                   exportsOnly(""),
                   {"export trie (offset 1048576 size 16) runs past the end of the file"}});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(ExportTries, SymbolsOfByteBuiltFile, ::testing::ValuesIn(trieCases()), caseName);

// A name looked up in a trie as the loader looks: found only at a terminal node; absent when
// an edge leaves it or it ends inside one; a broken trie on the way says so, and no trie
// makes the lookup loop.
TEST(TrieLookup, FollowsTheEdgesOfTheName) {
  using macho::TrieLookup;
  // Nodes: the root, "_f" (no terminal), "_foo" and "_foo_bar".
  const Bytes fixed = trieBytes({{{}, {{"_f", 1}}}, {{}, {{"oo", 2}}}, {regular(), {{"_bar", 3}}}, {regular(), {}}});
  const Bytes looping = trieBytes({{{}, {{"_", 0}}}});           // every "_" leads back to the root
  const Bytes emptyEdge = trieBytes({{{}, {{"", 0, true}}}});    // an edge that takes no byte
  const Bytes outside = trieBytes({{{}, {{"_x", 500, true}}}});  // a child past the end
  const Bytes cut = Bytes{0x05, 0x01};                           // terminal size past the end
  const struct {
    const Bytes* trie;
    std::string name;
    TrieLookup expected;
  } cases[] = {
      {&fixed, "_foo", TrieLookup::Found},     {&fixed, "_foo_bar", TrieLookup::Found},
      {&fixed, "_f", TrieLookup::Absent},      {&fixed, "_fo", TrieLookup::Absent},
      {&fixed, "_foo_ba", TrieLookup::Absent}, {&fixed, "_foo_barx", TrieLookup::Absent},
      {&fixed, "_g", TrieLookup::Absent},      {&fixed, "", TrieLookup::Absent},
      {&looping, "_____", TrieLookup::Absent}, {&emptyEdge, "_a", TrieLookup::Malformed},
      {&outside, "_x", TrieLookup::Malformed}, {&cut, "_x", TrieLookup::Malformed},
  };
  for (const auto& c : cases) {
    const macho::ByteView view({c.trie->data(), c.trie->size()}, false);
    EXPECT_EQ(macho::lookUpInExportTrie(view, c.name), c.expected) << c.name;
  }
  EXPECT_EQ(macho::lookUpInExportTrie(macho::ByteView(), "_x"), TrieLookup::Absent);
  // A cursor, which starts each name where the one before left the trie, answers the same in
  // either order, after misses and broken edges too.
  for (const Bytes* trie : {&fixed, &looping, &emptyEdge, &outside, &cut}) {
    const macho::ByteView view({trie->data(), trie->size()}, false);
    macho::TrieCursor forward(view), backward(view);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const auto& ahead = cases[i];
      const auto& behind = cases[std::size(cases) - 1 - i];
      if (ahead.trie == trie) {
        EXPECT_EQ(forward.lookUp(ahead.name), ahead.expected) << ahead.name;
      }
      if (behind.trie == trie) {
        EXPECT_EQ(backward.lookUp(behind.name), behind.expected) << behind.name;
      }
    }
  }
}

// A symbol table broken in every entry costs a screenful of problems, not one per entry.
TEST(SymbolProblems, AtMostSixteenThenACount) {
  MachOBytes image = x86Dylib();
  symbolTable(withDylibs(image), std::vector<Sym>(40, Sym{"!", kUndef, 0, 1 << 8}));
  const Bytes bytes = image.bytes();  // the image reads these bytes in place
  const auto read = macho::readImage(bytes);
  ASSERT_TRUE(read.image.has_value());
  const auto symbols = macho::readSymbols(*read.image);
  ASSERT_EQ(symbols.problems.size(), 17u);
  EXPECT_EQ(symbols.problems[16], "symbols: 24 more problems like these");
}

// --- the program ----------------------------------------------------------------------------

Bytes sliceExporting(bool is64Arm, const std::string& name) {
  MachOBytes image = is64Arm ? MachOBytes(true, false, kArm64, 0, 6, kTwoLevel) : x86Dylib();
  image.dylib(kLoadDylib, "/usr/lib/libSystem.B.dylib", 0x10000, 0x10000);
  linkeditCommand(image, kChainedFixups, chainedData(1, {{1, false, "_malloc"}}));
  return linkeditCommand(image, kExportsTrie, flatTrie({{name, regular()}})).bytes();
}

TEST(SymbolsOption, ListsTheSliceThatArchNames) {
  const auto dir = scratchDirectory("SymbolsOption");
  const std::string path = (dir / "universal").string();
  writeBytes(
      path, universalBytes({{kX86_64, 3, sliceExporting(false, "_intel")}, {kArm64, 0, sliceExporting(true, "_arm")}}));
  for (const auto& [arch, exported] : {std::pair{"x86_64", "_intel"}, std::pair{"arm64", "_arm"}}) {
    const tool::Listing made = tool::listingOfArguments({"--symbols", "-arch", arch, path});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(std::string(made.bytes.begin(), made.bytes.end()),
              path + ":\narchitecture " + arch +
                  "\ndylib 1 load /usr/lib/libSystem.B.dylib\nimports from chained-fixups\nimport 1 strong _malloc\n"
                  "exports from export-trie\nexport regular " +
                  exported + "\n");
  }
  const tool::Listing missing = tool::listingOfArguments({"--symbols", "-arch", "ppc", path});
  EXPECT_EQ(missing.status, 1);
}

// The reader's problems are the program's messages, after the listing, and set its status.
TEST(SymbolsOption, ProblemsAreMessagesAndStatusOne) {
  const auto dir = scratchDirectory("SymbolsOptionProblems");
  const std::string path = (dir / "loop.dylib").string();
  writeBytes(path, withTrie(trieBytes({{{}, {{"_a", 1}}}, {regular(), {{"b", 0}}}})));
  const CommandResult result = runCommand({OBRELLE_OTOOL_PATH, "--symbols", path});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, path + ":\n" + listing("none", "", "export-trie", "export regular _a\n") +
                               "obrelle-otool: " + path +
                               ": load command 2 (LC_DYLD_EXPORTS_TRIE): export trie: node "
                               "at offset 7: the edge \"b\" loops back to the node at offset 0\n");
}

}  // namespace
}  // namespace obrelle::testing
