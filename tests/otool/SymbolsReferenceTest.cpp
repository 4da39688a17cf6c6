// The imports and exports the reader finds in files linked by lld-14 (bind opcodes) and by
// lld-19 with -fixup_chains (chained fixups), compared as sets with what llvm-objdump-19 and
// llvm-nm-19 read from the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "otool/macho/Symbols.h"
#include "support/MachOFixtures.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;
using macho::ImageSymbols;
using macho::ImportSource;

// The two linkers, each with the target it links for and the arguments that pick its format.
struct Linker {
  const char* name;
  std::string directory;
  const char* target;
  std::vector<std::string> args;
  ImportSource expectedSource;
};

std::vector<Linker> linkers() {
  return {{"lld14", "", kIntel64, {}, ImportSource::BindOpcodes},
          {"lld19", lld19Directory(), kArm64, {"-Wl,-fixup_chains"}, ImportSource::ChainedFixups}};
}

FixtureRecipe recipe(const Linker& linker, const std::string& name, FixtureKind kind, const std::string& source,
                     std::vector<fs::path> libraries = {}, std::vector<std::string> extra = {}) {
  FixtureRecipe r;
  r.name = name;
  r.kind = kind;
  r.source = source;
  r.target = linker.target;
  r.linkerDirectory = linker.directory;
  r.libraries = std::move(libraries);
  r.extraArgs = linker.args;
  r.extraArgs.insert(r.extraArgs.end(), extra.begin(), extra.end());
  if (kind == FixtureKind::Dylib) r.installName = "@rpath/" + name;
  return r;
}

struct Fixture {
  std::string name;
  fs::path path;
};

// Our own sources: weak definitions and weak imports, thread-local data, a library that
// re-exports another, and a plug-in whose symbols come from its host and from a flat lookup.
std::vector<Fixture> fixtures(const Linker& linker) {
  FixtureRecipe system = recipe(linker, "libSystem.B.dylib", FixtureKind::Dylib,
                                "void dyld_stub_binder(void) __asm__(\"dyld_stub_binder\");\n"
                                "void dyld_stub_binder(void) {}\n"
                                "void tlv_bootstrap(void) __asm__(\"__tlv_bootstrap\");\n"
                                "void tlv_bootstrap(void) {}\n");
  system.installName = "/usr/lib/libSystem.B.dylib";
  const fs::path libSystem = buildFixture(system);
  const fs::path base =
      buildFixture(recipe(linker, "libbase.dylib", FixtureKind::Dylib,
                          "int base_value = 3;\n"
                          "int base_func(void) { return 1; }\n"
                          "__attribute__((weak)) int base_weak(void) { return 2; }\n"
                          "__thread int base_tls = 5;\n"
                          "__attribute__((visibility(\"hidden\"))) int base_hidden(void) { return 4; }\n",
                          {libSystem}));
  const fs::path opt = buildFixture(
      recipe(linker, "libopt.dylib", FixtureKind::Dylib, "int opt_func(void) { return 9; }\n", {libSystem}));
  const fs::path umbrella = buildFixture(recipe(linker, "libumbrella.dylib", FixtureKind::Dylib,
                                                "extern int base_func(void);\n"
                                                "int umbrella_func(void) { return base_func(); }\n",
                                                {base, libSystem}, {"-Wl,-reexport_library," + opt.string()}));
  const fs::path main = buildFixture(recipe(linker, "main", FixtureKind::Executable,
                                            "extern int base_func(void);\n"
                                            "extern int base_value;\n"
                                            "extern int base_weak(void);\n"
                                            "extern int opt_func(void) __attribute__((weak_import));\n"
                                            "extern __thread int base_tls;\n"
                                            "int main(void) {\n"
                                            "  return base_func() + base_value + base_weak() +\n"
                                            "         (opt_func ? opt_func() : 0) + base_tls;\n"
                                            "}\n",
                                            {base, libSystem}, {"-Wl,-weak_library," + opt.string()}));
  const fs::path host =
      buildFixture(recipe(linker, "host", FixtureKind::Executable,
                          "int host_func(void) { return 1; }\nint main(void) { return 0; }\n", {libSystem}));
  const fs::path plugin =
      buildFixture(recipe(linker, "plugin.bundle", FixtureKind::Bundle,
                          "extern int host_func(void);\n"
                          "extern int loose_func(void);\n"
                          "int plug(void) { return host_func() + loose_func(); }\n",
                          {libSystem}, {"-Wl,-bundle_loader," + host.string(), "-Wl,-undefined,dynamic_lookup"}));
  return {{"libSystem", libSystem}, {"libbase", base}, {"libopt", opt},   {"libumbrella", umbrella},
          {"main", main},           {"host", host},    {"plugin", plugin}};
}

std::vector<unsigned char> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  return std::vector<std::string>(std::istream_iterator<std::string>(in), {});
}

std::string run(const std::vector<std::string>& argv) {
  const CommandResult result = runCommand(argv);
  EXPECT_EQ(result.status, 0) << result.output;
  return result.output;
}

// The reference tools name a library by its short name ("libbase" for @rpath/libbase.dylib)
// or a special one; ours by ordinal. This maps the one to the other through our dylib list.
std::int64_t ordinalOfLibraryName(const std::string& name, const ImageSymbols& ours) {
  if (name == "this-image") return macho::kOrdinalSelf;
  if (name == "main-executable" || name == "executable") return macho::kOrdinalMainExecutable;
  if (name == "flat-namespace") return macho::kOrdinalFlatLookup;
  if (name == "weak") return macho::kOrdinalWeakLookup;
  for (std::size_t i = 0; i < ours.dylibs.size(); ++i) {
    const std::string leaf = fs::path(ours.dylibs[i].name).filename().string();
    if (leaf.substr(0, leaf.find('.')) == name) return static_cast<std::int64_t>(i + 1);
  }
  ADD_FAILURE() << "no library named " << name;
  return 1000;
}

using ImportSet = std::set<std::tuple<std::string, std::int64_t, bool>>;

// Merges references as the reader does: one per name and ordinal, weak when all are.
ImportSet merged(const std::vector<std::tuple<std::string, std::int64_t, bool>>& references) {
  std::map<std::pair<std::string, std::int64_t>, bool> weak;
  for (const auto& [name, ordinal, isWeak] : references) {
    const auto [at, fresh] = weak.emplace(std::pair(name, ordinal), isWeak);
    if (!fresh) at->second = at->second && isWeak;
  }
  ImportSet set;
  for (const auto& [key, isWeak] : weak) set.emplace(key.first, key.second, isWeak);
  return set;
}

ImportSet importsOf(const ImageSymbols& symbols) {
  ImportSet set;
  for (const auto& symbol : symbols.imports) set.emplace(symbol.name, symbol.libraryOrdinal, symbol.weak);
  return set;
}

// llvm-objdump --chained-fixups: a block per import with its raw ordinal, weak bit and name.
ImportSet chainedImportsOfReference(const fs::path& file) {
  std::istringstream in(run({llvmObjdump19Path(), "--macho", "--chained-fixups", file.string()}));
  std::vector<std::tuple<std::string, std::int64_t, bool>> references;
  std::int64_t ordinal = 0;
  bool weak = false;
  for (std::string line; std::getline(in, line);) {
    const auto w = words(line);
    if (w.size() >= 3 && w[0] == "lib_ordinal") ordinal = std::stoll(w[2]);
    if (w.size() >= 3 && w[0] == "weak_import") weak = w[2] == "1";
    if (w.size() >= 4 && w[0] == "name_offset")
      references.emplace_back(line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1), ordinal, weak);
  }
  return merged(references);
}

// The undefined symbols llvm-nm -m marks weak.
std::set<std::string> weakUndefinedOfReference(const fs::path& file) {
  std::istringstream in(run({llvmNm19Path(), "-m", file.string()}));
  std::set<std::string> weak;
  for (std::string line; std::getline(in, line);) {
    const auto w = words(line);
    if (w.size() >= 4 && w[0] == "(undefined)" && w[1] == "weak" && w[2] == "external") weak.insert(w[3]);
  }
  return weak;
}

// llvm-objdump --bind --lazy-bind --weak-bind: the three tables, a line per bind. Weak-bind
// lines name no library (the weak lookup), and "strong" ones are definitions. The lazy table
// does not show the weak-import mark; the symbol table's weak mark stands in for it.
ImportSet opcodeImportsOfReference(const fs::path& file, const ImageSymbols& ours) {
  const std::set<std::string> weakUndefined = weakUndefinedOfReference(file);
  std::istringstream in(
      run({llvmObjdump19Path(), "--macho", "--bind", "--lazy-bind", "--weak-bind", "--exports-trie", file.string()}));
  std::vector<std::tuple<std::string, std::int64_t, bool>> references;
  std::string table;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("segment", 0) == 0) continue;  // the column headings
    if (line.empty() || line.back() == ':') {
      table = line;
      continue;
    }
    auto w = words(line);
    const bool weak = !w.empty() && w.back() == "(weak_import)";
    if (weak) w.pop_back();
    if (table == "Bind table:" && w.size() == 7)
      references.emplace_back(w[6], ordinalOfLibraryName(w[5], ours), weak);
    else if (table == "Lazy bind table:" && w.size() == 5)
      references.emplace_back(w[4], ordinalOfLibraryName(w[3], ours), weakUndefined.count(w[4]) > 0);
    else if (table == "Weak bind table:" && w.size() == 6)
      references.emplace_back(w[5], macho::kOrdinalWeakLookup, false);
  }
  return merged(references);
}

using ExportSet = std::set<std::tuple<std::string, std::string>>;

std::string kindText(const macho::ExportedSymbol& symbol) {
  return std::string(macho::exportKindName(symbol.kind)) + (symbol.weakDefinition ? ",weak" : "");
}

ExportSet exportsOf(const std::vector<macho::ExportedSymbol>& exports) {
  ExportSet set;
  for (const auto& symbol : exports) set.emplace(symbol.name, kindText(symbol));
  return set;
}

// llvm-objdump --exports-trie: "0xADDRESS NAME [flags]".
ExportSet trieExportsOfReference(const fs::path& file) {
  std::istringstream in(run({llvmObjdump19Path(), "--macho", "--exports-trie", file.string()}));
  ExportSet set;
  for (std::string line; std::getline(in, line);) {
    const auto w = words(line);
    if (w.size() < 2 || w[0].rfind("0x", 0) != 0) continue;
    const bool threadLocal = line.find("[per-thread]") != std::string::npos;
    const bool weak = line.find("[weak_def]") != std::string::npos;
    set.emplace(w[1], std::string(threadLocal ? "thread-local" : "regular") + (weak ? ",weak" : ""));
  }
  return set;
}

// llvm-nm -m: the symbol table. Undefined externals with their library, as (name, ordinal);
// defined externals with their weakness. The weak mark of an undefined symbol is left out:
// nm gives it to references to weak definitions too, which bind strongly.
struct SymbolTableView {
  std::set<std::pair<std::string, std::int64_t>> imports;
  std::set<std::pair<std::string, bool>> exports;
};

SymbolTableView symbolTableOfReference(const fs::path& file, const ImageSymbols& ours) {
  std::istringstream in(run({llvmNm19Path(), "-m", file.string()}));
  SymbolTableView view;
  for (std::string line; std::getline(in, line);) {
    const auto w = words(line);
    const auto external = std::find(w.begin(), w.end(), "external");
    if (external == w.end() || external + 1 == w.end()) continue;
    const std::string name = *(external + 1);
    if (std::find(w.begin(), w.end(), "(undefined)") != w.end()) {
      // "(from libbase)", "(from executable)", "(dynamically looked up)", or nothing in a
      // flat namespace.
      std::string library = "flat-namespace";
      if (external + 3 < w.end() && *(external + 2) == "(from")
        library = (external + 3)->substr(0, (external + 3)->find(')'));
      view.imports.emplace(name, ordinalOfLibraryName(library, ours));
    } else {
      view.exports.emplace(name, external != w.begin() && *(external - 1) == "weak");
    }
  }
  return view;
}

class SymbolsAsTheReference : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SymbolsAsTheReference, ImportsAndExportsOfEveryFixture) {
  const Linker linker = linkers()[GetParam()];
  for (const Fixture& fixture : fixtures(linker)) {
    SCOPED_TRACE(fixture.name);
    const auto bytes = readFile(fixture.path);
    const auto read = macho::readImage(bytes);
    ASSERT_TRUE(read.image.has_value()) << read.error;
    const ImageSymbols ours = macho::readSymbols(*read.image);
    EXPECT_EQ(ours.problems, std::vector<std::string>{});
    // The linker wrote the format this test is for, and the reader took it.
    EXPECT_EQ(ours.importSource, linker.expectedSource);
    EXPECT_EQ(ours.exportSource, macho::ExportSource::ExportTrie);
    if (linker.expectedSource == ImportSource::ChainedFixups)
      EXPECT_EQ(importsOf(ours), chainedImportsOfReference(fixture.path));
    else
      EXPECT_EQ(importsOf(ours), opcodeImportsOfReference(fixture.path, ours));
    EXPECT_EQ(exportsOf(ours.exports), trieExportsOfReference(fixture.path));

    std::vector<std::string> problems;
    SymbolTableView table;
    for (const auto& symbol : macho::importsFromSymbolTable(*read.image, problems))
      table.imports.emplace(symbol.name, symbol.libraryOrdinal);
    for (const auto& symbol : macho::exportsFromSymbolTable(*read.image, problems))
      table.exports.emplace(symbol.name, symbol.weakDefinition);
    EXPECT_EQ(problems, std::vector<std::string>{});
    const SymbolTableView reference = symbolTableOfReference(fixture.path, ours);
    EXPECT_EQ(table.imports, reference.imports);
    EXPECT_EQ(table.exports, reference.exports);
  }
}

INSTANTIATE_TEST_SUITE_P(Linkers, SymbolsAsTheReference, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                           return std::string(linkers()[param.param].name);
                         });

// What the fixtures were made to show, so that the comparison above is not between two empty
// sets: a weak import, the weak lookup of a weak definition, the host's and the flat lookup's
// ordinals, a thread-local and a weak export, and the re-exported library's place.
TEST(SymbolsOfFixtures, HoldWhatTheSourcesAskFor) {
  for (const Linker& linker : linkers()) {
    SCOPED_TRACE(linker.name);
    const auto all = fixtures(linker);
    const auto symbolsOf = [&](const std::string& name) {
      for (const auto& fixture : all)
        if (fixture.name == name) {
          const auto bytes = readFile(fixture.path);
          return macho::readSymbols(*macho::readImage(bytes).image);
        }
      return ImageSymbols{};
    };
    const ImageSymbols main = symbolsOf("main");
    const ImportSet imports = importsOf(main);
    ASSERT_EQ(main.dylibs.size(), 3u);
    EXPECT_EQ(main.dylibs[2].cmd, macho::kLcLoadWeakDylib);
    EXPECT_TRUE(imports.count({"_opt_func", 3, true}));
    EXPECT_TRUE(imports.count({"_base_weak", macho::kOrdinalWeakLookup, false}));
    EXPECT_TRUE(imports.count({"_base_tls", 1, false}));

    const ImportSet plugin = importsOf(symbolsOf("plugin"));
    EXPECT_TRUE(plugin.count({"_host_func", macho::kOrdinalMainExecutable, false}));
    EXPECT_TRUE(plugin.count({"_loose_func", macho::kOrdinalFlatLookup, false}));

    const ExportSet base = exportsOf(symbolsOf("libbase").exports);
    EXPECT_EQ(base, (ExportSet{{"_base_func", "regular"},
                               {"_base_tls", "thread-local"},
                               {"_base_value", "regular"},
                               {"_base_weak", "regular,weak"}}));
    const ImageSymbols umbrella = symbolsOf("libumbrella");
    bool reexports = false;
    for (const auto& dylib : umbrella.dylibs) reexports = reexports || dylib.reexport();
    EXPECT_TRUE(reexports);
  }
}

// A universal file of the two mains: each slice, picked by its name, reads as the thin file.
TEST(SymbolsOfFixtures, EachSliceOfAUniversalFileAsItsThinFile) {
  std::vector<fs::path> mains;
  for (const Linker& linker : linkers())
    for (const auto& fixture : fixtures(linker))
      if (fixture.name == "main") mains.push_back(fixture.path);
  const auto universal = readFile(buildUniversal("main-universal", mains));
  for (std::size_t i = 0; i < mains.size(); ++i) {
    const char* arch = i == 0 ? "x86_64" : "arm64";
    SCOPED_TRACE(arch);
    const auto thinBytes = readFile(mains[i]);
    const ImageSymbols thin = macho::readSymbols(*macho::readImage(thinBytes).image);
    const auto slice = macho::readImage(universal, arch);
    ASSERT_TRUE(slice.image.has_value()) << slice.error;
    const ImageSymbols ours = macho::readSymbols(*slice.image);
    EXPECT_EQ(ours.importSource, linkers()[i].expectedSource);
    EXPECT_EQ(ours.imports, thin.imports);
    EXPECT_EQ(ours.exports, thin.exports);
    EXPECT_EQ(ours.problems, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace obrelle::testing
