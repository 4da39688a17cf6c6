// The symbols of a file, read from its headers and link-edit data alone, against what the
// reader finds in the whole file: no part that the reader needs may be left unread.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "inspection/ObjectFileSymbols.h"
#include "otool/macho/MachOReader.h"
#include "otool/macho/Symbols.h"
#include "support/MachOFixtures.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;

using Import = std::tuple<std::string, std::int64_t, bool>;

// The common shape into which both readers' answers are copied, so that they can be compared
// member by member. The lists are vectors, so the order of symbols counts too.
struct Read {
  std::vector<std::string> libraries;
  std::vector<Import> imports;
  std::vector<std::string> exports;
  std::vector<std::string> problems;
};

// The second, empty iterator marks the end of the stream. A path that cannot be opened gives an
// empty vector, not an error.
std::vector<unsigned char> bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Read ofWholeFile(const fs::path& path, const std::optional<std::string>& architecture) {
  const std::vector<unsigned char> bytes = bytesOf(path);
  const macho::ReadResult result = macho::readImage(bytes, architecture.value_or(""));
  // A failed read becomes empty lists with the error as the sole problem, so it still shows up as
  // a difference in the comparison.
  if (!result.image) return {{}, {}, {}, {result.error}};
  macho::ImageSymbols symbols = macho::readSymbols(*result.image);
  Read read;
  for (const macho::LinkedDylib& dylib : symbols.dylibs) read.libraries.push_back(dylib.name);
  for (const macho::ImportedSymbol& symbol : symbols.imports)
    read.imports.emplace_back(symbol.name, symbol.libraryOrdinal, symbol.weak);
  for (const macho::ExportedSymbol& symbol : symbols.exports) read.exports.push_back(symbol.name);
  read.problems = symbols.problems;
  return read;
}

Read ofParts(const ObjectFileSymbols& symbols) {
  Read read;
  read.libraries = symbols.libraries;
  for (const ImportedName& import : symbols.imports)
    read.imports.emplace_back(import.name, import.libraryOrdinal, import.weak);
  // The exports are reached by index and copied into strings of their own. When the names were not
  // asked for, the list is empty and this adds nothing.
  for (std::size_t i = 0; i < symbols.exports.size(); ++i) read.exports.emplace_back(symbols.exports.at(i));
  read.problems = symbols.problems;
  return read;
}

// Describes a small dylib with one of each symbol the tests look for: a plain import, a weak
// import, a function, a weak function and a variable. Neither import is defined anywhere, so
// dynamic_lookup is needed for the link to succeed, and the imports are then recorded for flat
// lookup.
FixtureRecipe library(const std::string& name, const char* target, std::vector<std::string> extra = {}) {
  FixtureRecipe recipe;
  recipe.name = name;
  recipe.kind = FixtureKind::Dylib;
  recipe.target = target;
  recipe.installName = "@rpath/" + name;
  recipe.source =
      "extern int elsewhere(void);\n"
      "__attribute__((weak_import)) extern int maybe(void);\n"
      "int exported(void) { return elsewhere() + (maybe ? maybe() : 0); }\n"
      "__attribute__((weak)) int weakly(void) { return 2; }\n"
      "int counter = 1;\n";
  recipe.extraArgs = {"-Wl,-undefined,dynamic_lookup"};
  recipe.extraArgs.insert(recipe.extraArgs.end(), extra.begin(), extra.end());
  recipe.libraries = {stubLibSystem(target)};
  // The arm64 build uses lld and asks for chained fixups, so that its imports are encoded in
  // another way than those of the Intel build. The test needs both encodings.
  if (std::string(target) == kArm64) {
    recipe.linkerDirectory = lld19Directory();
    recipe.extraArgs.push_back("-Wl,-fixup_chains");
  }
  return recipe;
}

TEST(ObjectFileSymbols, ReadingTheLinkEditDataAloneGivesWhatTheWholeFileGives) {
  const fs::path opcodes = buildFixture(library("libopcodes.dylib", kIntel64));
  const fs::path chained = buildFixture(library("libchained.dylib", kArm64));
  // More load commands than the first read holds: they are read again, whole.
  std::vector<std::string> rpaths;
  // Each path has 40 to 42 characters. With the 12 bytes before it and the closing zero, rounded
  // up to a multiple of 8, every command takes 56 bytes, so 400 of them add 22400 bytes of load
  // commands.
  for (int i = 0; i < 400; ++i)
    rpaths.push_back("-Wl,-rpath,@loader_path/a/rather/long/folder/name/" + std::to_string(i));
  const fs::path manyCommands = buildFixture(library("libmanycommands.dylib", kIntel64, rpaths));
  // Holds both libraries above as slices, so offsets have to be taken from the start of the chosen
  // slice, not of the file. It is read once for each architecture.
  const fs::path universal = buildUniversal("libboth.dylib", {opcodes, chained});
  const struct {
    fs::path path;
    std::optional<std::string> architecture;
  } cases[] = {{opcodes, std::nullopt},
               {chained, std::nullopt},
               {manyCommands, std::nullopt},
               {universal, std::string("x86_64")},
               {universal, std::string("arm64")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string() + " " + c.architecture.value_or("(any)"));
    const ObjectFileSymbols symbols = symbolsOfObjectFile(c.path.string(), c.architecture, true);
    // Checked before the comparison, because two failed reads could otherwise agree on empty
    // lists.
    ASSERT_TRUE(symbols.read);
    const Read whole = ofWholeFile(c.path, c.architecture);
    const Read parts = ofParts(symbols);
    EXPECT_EQ(parts.libraries, whole.libraries);
    EXPECT_EQ(parts.imports, whole.imports);
    EXPECT_EQ(parts.exports, whole.exports);
    EXPECT_EQ(parts.problems, whole.problems);
    // Not empty sets compared: what the source imports and exports is there.
    EXPECT_NE(std::find(parts.imports.begin(), parts.imports.end(), Import{"_maybe", kOrdinalOfFlatLookup, true}),
              parts.imports.end());
    // Without the list of exports, as the check reads files: the trie is read apart.
    const ObjectFileSymbols lean = symbolsOfObjectFile(c.path.string(), c.architecture, true, false);
    ASSERT_TRUE(lean.read);
    EXPECT_EQ(ofParts(lean).imports, whole.imports);
    for (const std::string name : {"_exported", "_weakly", "_counter"}) {
      EXPECT_NE(std::find(parts.exports.begin(), parts.exports.end(), name), parts.exports.end()) << name;
      // The index answers with an optional. Comparing with an engaged true rejects both a false
      // and a missing answer, whereas testing the optional itself would accept an engaged false.
      EXPECT_EQ(symbols.exportIndex.contains(name), std::optional<bool>(true)) << name;
      EXPECT_EQ(lean.exportIndex.contains(name), std::optional<bool>(true)) << name;
    }
    // The name is in the file as an import, so the index must tell exports from other symbols, and
    // it must answer with a definite false, not with nothing.
    EXPECT_EQ(symbols.exportIndex.contains("_elsewhere"), std::optional<bool>(false));
    EXPECT_EQ(lean.exportIndex.contains("_elsewhere"), std::optional<bool>(false));

    // From the bytes that the listings read, as a walk reads them: the same, and the same index.
    const std::vector<unsigned char> bytes = bytesOf(c.path);
    // Leaving out the names may empty the list of exports and change nothing else: imports,
    // libraries, problems and the index have to be the same in both rounds.
    for (const bool exportNames : {true, false}) {
      const ObjectFileSymbols shared = symbolsOfObjectFileBytes(bytes, c.architecture, true, exportNames);
      ASSERT_TRUE(shared.read);
      const Read fromBytes = ofParts(shared);
      EXPECT_EQ(fromBytes.libraries, whole.libraries);
      EXPECT_EQ(fromBytes.imports, whole.imports);
      EXPECT_EQ(fromBytes.exports, exportNames ? whole.exports : std::vector<std::string>());
      EXPECT_EQ(fromBytes.problems, whole.problems);
      for (const std::string name : {"_exported", "_weakly", "_counter"})
        EXPECT_EQ(shared.exportIndex.contains(name), std::optional<bool>(true)) << name;
      EXPECT_EQ(shared.exportIndex.contains("_elsewhere"), std::optional<bool>(false));
    }
  }
  // Bytes that hold no Mach-O file, or not the slice asked for, say so.
  const std::vector<unsigned char> text = {'n', 'o', 't', ' ', 'M', 'a', 'c', 'h', '-', 'O'};
  // Two ways to fail: ten bytes of text, and a sound Intel library that is asked for arm64.
  for (const auto& [bytes, architecture] :
       {std::pair{text, std::optional<std::string>()}, {bytesOf(opcodes), std::optional<std::string>("arm64")}}) {
    const ObjectFileSymbols none = symbolsOfObjectFileBytes(bytes, architecture, true);
    EXPECT_FALSE(none.read);
    // A failed read reports exactly one problem, and the text must say something, since it is the
    // explanation that comes with the failure.
    ASSERT_EQ(none.problems.size(), 1u);
    EXPECT_FALSE(none.problems[0].empty());
  }
}

}  // namespace
}  // namespace obrelle::testing
