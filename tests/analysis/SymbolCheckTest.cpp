// The symbol check: every import that a file binds to a library is exported there, itself or
// through re-exports, with each linker's format of imports (lld-14's bind opcodes, lld-19's
// chained fixups); plug-ins with their host, flat lookups, and slices that differ.
#include "analysis/EndToEnd.h"
#include "analysis/SymbolExports.h"
#include "analysis/WalkResultDictionary.h"
#include "support/MachOBytes.h"
#include "support/SignatureBytes.h"

namespace obrelle::endtoend {
namespace {

using obrelle::testing::buildUniversal;
using obrelle::testing::lld19Directory;
using obrelle::testing::stubLibSystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Linker {
  std::string name;
  std::string directory;  // empty: lld-14
  std::string target;
  std::vector<std::string> args;
};

std::vector<Linker> linkers() {
  return {{"lld14", "", obrelle::testing::kIntel64, {}},
          {"lld19", lld19Directory(), obrelle::testing::kArm64, {"-Wl,-fixup_chains"}}};
}

class SymbolCheck : public EndToEnd {
 protected:
  // A fixture of linker's, named after it so that each linker builds its own.
  static fs::path build(const Linker& linker, const std::string& name, FixtureKind kind, const std::string& source,
                        std::vector<fs::path> libraries = {}, std::vector<std::string> extra = {},
                        const std::string& installName = "") {
    FixtureRecipe recipe;
    recipe.name = name;
    recipe.kind = kind;
    recipe.source = source;
    recipe.target = linker.target;
    recipe.linkerDirectory = linker.directory;
    libraries.push_back(stubLibSystem(linker.target));
    recipe.libraries = std::move(libraries);
    recipe.extraArgs = linker.args;
    recipe.extraArgs.insert(recipe.extraArgs.end(), extra.begin(), extra.end());
    if (kind == FixtureKind::Dylib) recipe.installName = installName.empty() ? "@loader_path/" + name : installName;
    return buildFixture(recipe);
  }

  static InfoDictionaryRef analyse(const std::vector<fs::path>& paths, const WalkSettings& settings = {}) {
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(p.string());
    InfoDictionaryRef result = walkResultDictionary(inspectProgram(names, settings));
    expectEveryFindingCoded(*result);
    return result;
  }

  // The findings that the symbol check made, wherever they stand.
  static std::vector<std::string> symbolFindings(const InfoDictionaryRef& deepInfo) {
    std::vector<std::string> found;
    for (const std::string& finding : allFindings(deepInfo))
      if (finding.find("symbol") != std::string::npos) found.push_back(finding);
    return found;
  }
};

// An application linked against version 2 of a library that ships with version 1: each strong
// import version 1 lacks is an error on the application and on its entry, the first five by
// name and the rest counted; a weak one is a comment. Every one is listed for the JSON.
TEST_P(SymbolCheck, ALibraryOlderThanTheOneLinkedAgainstLacksSymbols) {
  for (const Linker& linker : linkers()) {
    SCOPED_TRACE(linker.name);
    std::string newer = "int foo_a(void) { return 1; }\nint foo_w(void) { return 2; }\n";
    std::string calls = "foo_a() + (foo_w ? foo_w() : 0)";
    std::string declarations = "int foo_a(void);\nextern int foo_w(void) __attribute__((weak_import));\n";
    for (int i = 1; i <= 7; ++i) {
      const std::string f = "foo_new" + std::to_string(i);
      newer += "int " + f + "(void) { return 0; }\n";
      declarations += "int " + f + "(void);\n";
      calls += " + " + f + "()";
    }
    const fs::path two = build(linker, "libfoo.dylib", FixtureKind::Dylib, newer);
    const fs::path one = build(linker, "libfoo.dylib", FixtureKind::Dylib, "int foo_a(void) { return 1; }\n");
    const fs::path app = build(linker, "app", FixtureKind::Executable,
                               declarations + "int main(void) { return " + calls + "; }\n", {two});
    const fs::path folder = dir_ / linker.name;
    place(app, folder / "app");
    place(one, folder / "libfoo.dylib");

    const InfoDictionaryRef result = analyse({folder / "app"});
    const std::string loader = (folder / "app").string() + ": ";
    const std::string onEntry = (folder / "app").string() + " > @loader_path/libfoo.dylib: ";
    std::vector<std::string> expected;
    for (const std::string& where : {loader, onEntry}) {
      for (int i = 1; i <= 5; ++i)
        expected.push_back(where + "error: symbol _foo_new" + std::to_string(i) + " not found in libfoo.dylib");
      expected.push_back(where + "error: and 2 more symbols not found in libfoo.dylib");
    }
    for (const std::string& where : {loader, onEntry})
      expected.push_back(where + "comment: weak symbol _foo_w not found in libfoo.dylib");
    std::vector<std::string> found = symbolFindings(result);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    const InfoArrayRef missing = record(result, folder / "app")->arrayForKey(key::kMissingSymbols);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->size(), 8u);
    const InfoDictionaryRef weak = missing->at(7).dictionary();
    EXPECT_EQ(*weak->stringForKey("symbol"), "_foo_w");
    EXPECT_EQ(*weak->stringForKey("library"), "@loader_path/libfoo.dylib");
    EXPECT_TRUE(weak->contains("weak"));

    // What the library has is found, not merely not known to be missing.
    WalkSettings settings;
    settings.architecture = linker.name == "lld14" ? "x86_64" : "arm64";
    const WalkResult walk = inspectProgram({(folder / "app").string()});
    SymbolExports exports(walk, settings);
    exports.readTheRest();
    const std::string library = (folder / "libfoo.dylib").string();
    EXPECT_EQ(exports.presence(library, "_foo_a"), Presence::Exported);
    EXPECT_EQ(exports.presence(library, "_foo_new3"), Presence::Missing);
    EXPECT_EQ(exports.presence(library, "_fo"), Presence::Missing);

    // With the version it was linked against, nothing is missing.
    place(two, folder / "libfoo.dylib");
    EXPECT_THAT(symbolFindings(analyse({folder / "app"})), IsEmpty());
  }
}

// A symbol two re-exports away is exported by the library the import names; when the library
// at the end of the chain lacks it, the error names the library the file linked.
TEST_P(SymbolCheck, ReexportedLibrariesExportForTheLibraryThatReexportsThem) {
  for (const Linker& linker : linkers()) {
    SCOPED_TRACE(linker.name);
    // The linker finds a re-exported library by its install name: each is placed first.
    const fs::path folder = dir_ / linker.name;
    auto library = [&](const std::string& name, const std::string& source, const std::vector<std::string>& extra) {
      const fs::path at = folder / name;
      return place(build(linker, name, FixtureKind::Dylib, source, {}, extra, at.string()), at);
    };
    const fs::path bottom = library("libbottom.dylib", "int deep(void) { return 7; }\n", {});
    const fs::path bare = build(linker, "libbottom.dylib", FixtureKind::Dylib, "int other(void) { return 7; }\n", {},
                                {}, bottom.string());
    const fs::path middle =
        library("libmiddle.dylib", "int middle(void) { return 1; }\n", {"-Wl,-reexport_library," + bottom.string()});
    const fs::path top =
        library("libtop.dylib", "int top(void) { return 1; }\n", {"-Wl,-reexport_library," + middle.string()});
    place(build(linker, "app", FixtureKind::Executable, "int deep(void);\nint main(void) { return deep(); }\n", {top}),
          folder / "app");

    EXPECT_THAT(symbolFindings(analyse({folder / "app"})), IsEmpty());

    place(bare, folder / "libbottom.dylib");
    EXPECT_THAT(symbolFindings(analyse({folder / "app"})),
                Contains((folder / "app").string() + ": error: symbol _deep not found in libtop.dylib"));
  }
}

// A plug-in linked with -bundle_loader binds to its host's exports, and one linked with
// -undefined dynamic_lookup looks symbols up in the process: alone, neither can be checked and
// one comment counts them; with its host first, the host's exports are checked.
TEST_P(SymbolCheck, APlugInIsCheckedAgainstItsHostWhenWalkedWithIt) {
  for (const Linker& linker : linkers()) {
    SCOPED_TRACE(linker.name);
    const std::string hostSource = "int host_func(void) { return 1; }\nint main(void) { return 0; }\n";
    const fs::path host = build(linker, "host", FixtureKind::Executable, hostSource);
    const fs::path oldHost = build(linker, "host", FixtureKind::Executable, "int main(void) { return 0; }\n");
    const fs::path plugin = build(linker, "plugin.bundle", FixtureKind::Bundle,
                                  "int host_func(void);\nint loose_func(void);\n"
                                  "int plug(void) { return host_func() + loose_func(); }\n",
                                  {}, {"-Wl,-bundle_loader," + host.string(), "-Wl,-undefined,dynamic_lookup"});
    const fs::path folder = dir_ / linker.name;
    place(host, folder / "host");
    place(plugin, folder / "plugin.bundle");
    const std::string pluginKey = (folder / "plugin.bundle").string();

    EXPECT_THAT(symbolFindings(analyse({folder / "plugin.bundle"})),
                ElementsAre(pluginKey + ": comment: 2 symbols are looked up in the process at run time: not checked"));
    EXPECT_THAT(symbolFindings(analyse({folder / "host", folder / "plugin.bundle"})),
                ElementsAre(pluginKey + ": comment: 1 symbol is looked up in the process at run time: not checked"));

    place(oldHost, folder / "host");
    EXPECT_THAT(
        symbolFindings(analyse({folder / "host", folder / "plugin.bundle"})),
        Contains(pluginKey + ": error: symbol _host_func not found in main executable " + (folder / "host").string()));
  }
}

// Each slice of a universal library is checked against the same slice of its loader: a symbol
// that one slice lacks is an error of that architecture only.
TEST_P(SymbolCheck, OneSliceMissingASymbolIsAnErrorOfThatArchitecture) {
  const Linker intel = linkers()[0];
  Linker arm = linkers()[1];
  const std::string both = "int uni_a(void) { return 1; }\nint uni_b(void) { return 2; }\n";
  const fs::path library = buildUniversal(
      "libuni.dylib", {build(intel, "libuni.dylib", FixtureKind::Dylib, both),
                       build(arm, "libuni.dylib", FixtureKind::Dylib, "int uni_a(void) { return 1; }\n")});
  const std::string source = "int uni_a(void);\nint uni_b(void);\nint main(void) { return uni_a() + uni_b(); }\n";
  const fs::path linkedIntel = build(intel, "libuni.dylib", FixtureKind::Dylib, both);
  const fs::path linkedArm = build(arm, "libuni.dylib", FixtureKind::Dylib, both);
  const fs::path app = buildUniversal("app-uni", {build(intel, "app", FixtureKind::Executable, source, {linkedIntel}),
                                                  build(arm, "app", FixtureKind::Executable, source, {linkedArm})});
  place(app, "app");
  place(library, "libuni.dylib");

  const InfoDictionaryRef result = analyse({dir_ / "app"});
  EXPECT_THAT(symbolFindings(result),
              ElementsAre((dir_ / "app").string() + ": error: arm64: symbol _uni_b not found in libuni.dylib",
                          (dir_ / "app").string() +
                              " > @loader_path/libuni.dylib: error: arm64: symbol _uni_b not found in libuni.dylib"));
  const InfoArrayRef missing = record(result, dir_ / "app")->arrayForKey(key::kMissingSymbols);
  ASSERT_TRUE(missing);
  ASSERT_EQ(missing->size(), 1u);
  EXPECT_EQ(*missing->at(0).dictionary()->stringForKey("architecture"), "arm64");
}

// What could not be checked is never called missing: a library that was not found (its entry
// is already an error) and system libraries not on this machine.
TEST_P(SymbolCheck, LibrariesNotFoundOrNotCheckedGetNoSymbolFindings) {
  const Linker linker = linkers()[1];
  const fs::path gone = build(linker, "libgone.dylib", FixtureKind::Dylib, "int gone(void) { return 1; }\n");
  const fs::path app =
      build(linker, "app", FixtureKind::Executable, "int gone(void);\nint main(void) { return gone(); }\n", {gone});
  place(app, "app");
  const InfoDictionaryRef result = analyse({dir_ / "app"});
  EXPECT_THAT(symbolFindings(result), IsEmpty());
  EXPECT_THAT(allErrors(result), Not(IsEmpty()));  // the missing library itself
  EXPECT_FALSE(record(result, dir_ / "app")->contains(key::kMissingSymbols));
}

// A 32-bit field of the first load command cmd of a 64-bit little-endian file, at offset
// within the command; 0 when the file has no such command.
std::uint32_t commandField(const obrelle::testing::Bytes& bytes, std::uint32_t cmd, std::size_t offset) {
  auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
                                      bytes.at(at + 3) << 24);
  };
  std::size_t at = 32;
  for (std::uint32_t i = 0, count = word(16); i < count; ++i, at += word(at + 4))
    if (word(at) == cmd) return word(at + offset);
  return 0;
}

constexpr std::uint32_t kDyldInfoOnly = 0x80000022;
constexpr std::uint32_t kDyldExportsTrie = 0x80000033;

// A library whose export trie breaks on the way to the names imported from it: they are not
// called missing, and the library says that its symbols were not all read.
TEST_P(SymbolCheck, ALibraryWhoseExportsCannotBeReadIsNamedNotJudged) {
  for (const Linker& linker : linkers()) {
    SCOPED_TRACE(linker.name);
    const fs::path lib = build(linker, "libbroken.dylib", FixtureKind::Dylib, "int broken_a(void) { return 1; }\n");
    const fs::path app = build(linker, "app", FixtureKind::Executable,
                               "int broken_a(void);\nint main(void) { return broken_a(); }\n", {lib});
    const fs::path folder = dir_ / linker.name;
    place(app, folder / "app");
    obrelle::testing::Bytes bytes = obrelle::testing::readBytes(lib);
    // LC_DYLD_EXPORTS_TRIE's dataoff, else LC_DYLD_INFO_ONLY's export_off.
    const std::size_t trie = commandField(bytes, kDyldExportsTrie, 8) ? commandField(bytes, kDyldExportsTrie, 8)
                                                                      : commandField(bytes, kDyldInfoOnly, 40);
    ASSERT_GT(trie, 0u);
    for (std::size_t i = 0; i < 11; ++i) bytes.at(trie + i) = 0xff;  // a number of more than 64 bits
    obrelle::testing::writeBytes(folder / "libbroken.dylib", bytes);
    WalkSettings settings = withoutSignatures();  // the bytes changed after the linker signed them
    const InfoDictionaryRef result = analyse({folder / "app"}, settings);
    EXPECT_THAT(symbolFindings(result),
                ElementsAre((folder / "libbroken.dylib").string() +
                            ": comment: symbols not all read, so not all checked: its export trie is broken on the "
                            "way to a name that another file imports"));
  }
}

// An application whose lazy binds stop at an opcode that means nothing: what was read before is
// judged, and the application says that its symbols were not all read.
TEST_P(SymbolCheck, AFileWhoseImportsCannotAllBeReadSaysSo) {
  const Linker linker = linkers()[0];  // bind opcodes
  const fs::path lib = build(linker, "libfine.dylib", FixtureKind::Dylib, "int fine(void) { return 1; }\n");
  const fs::path app =
      build(linker, "app", FixtureKind::Executable, "int fine(void);\nint main(void) { return fine(); }\n", {lib});
  place(lib, "libfine.dylib");
  obrelle::testing::Bytes bytes = obrelle::testing::readBytes(app);
  const std::size_t lazyBinds = commandField(bytes, kDyldInfoOnly, 32);
  ASSERT_GT(lazyBinds, 0u);
  bytes.at(lazyBinds) = 0xe0;  // no such opcode
  obrelle::testing::writeBytes(dir_ / "app", bytes);
  const InfoDictionaryRef result = analyse({dir_ / "app"}, withoutSignatures());
  const std::vector<std::string> found = symbolFindings(result);
  ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
  EXPECT_THAT(found[0], HasSubstr("app: comment: symbols not all read, so not all checked: "));
  EXPECT_THAT(found[0], HasSubstr("unknown opcode 0xe0"));
}

// Under a system root, a system library is checked against its text stub, and a library the
// stub re-exports against the document the SDK wrote for it into the same stub: a symbol
// that the system of the SDK lacks is an error, one that a re-export holds is found.
TEST_P(SymbolCheck, SystemLibrariesAreCheckedAgainstTheStubsOfTheSystemRoot) {
  const Linker linker = linkers()[1];
  FixtureRecipe system;
  system.name = "libSystem.B.dylib";
  system.kind = FixtureKind::Dylib;
  system.target = linker.target;
  system.linkerDirectory = linker.directory;
  system.extraArgs = linker.args;
  system.installName = "/usr/lib/libSystem.B.dylib";
  system.source = "int sys_func(void) { return 1; }\nint sys_new(void) { return 2; }\n";
  const fs::path linkedSystem = buildFixture(system);
  FixtureRecipe app;
  app.name = "app";
  app.target = linker.target;
  app.linkerDirectory = linker.directory;
  app.extraArgs = linker.args;
  app.source = "int sys_func(void);\nint sys_new(void);\nint main(void) { return sys_func() + sys_new(); }\n";
  app.libraries = {linkedSystem};
  place(buildFixture(app), "app");

  const fs::path sdk = dir_ / "MacOSX.sdk";
  fs::create_directories(sdk / "usr/lib");
  std::ofstream(sdk / "usr/lib/libSystem.B.tbd")
      << "--- !tapi-tbd\ntbd-version: 4\ntargets: [ arm64-macos ]\ninstall-name: /usr/lib/libSystem.B.dylib\n"
         "reexported-libraries:\n  - targets: [ arm64-macos ]\n    libraries: [ /usr/lib/system/libsystem_x.dylib ]\n"
         "exports:\n  - targets: [ arm64-macos ]\n    symbols: [ _other ]\n"
         "--- !tapi-tbd\ntbd-version: 4\ntargets: [ arm64-macos ]\ninstall-name: /usr/lib/system/libsystem_x.dylib\n"
         "exports:\n  - targets: [ arm64-macos ]\n    symbols: [ _sys_func ]\n...\n";
  WalkSettings settings;
  settings.systemRoot = sdk.string();
  EXPECT_THAT(symbolFindings(analyse({dir_ / "app"}, settings)),
              ElementsAre((dir_ / "app").string() + ": error: symbol _sys_new not found in libSystem.B.dylib",
                          (dir_ / "app").string() +
                              " > /usr/lib/libSystem.B.dylib: error: symbol _sys_new not found in libSystem.B.dylib"));
  // A stub without the architecture walked says nothing of it: nothing is called missing.
  std::ofstream(sdk / "usr/lib/libSystem.B.tbd")
      << "--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos ]\ninstall-name: /usr/lib/libSystem.B.dylib\n"
         "exports:\n  - targets: [ x86_64-macos ]\n    symbols: [ _sys_func ]\n...\n";
  EXPECT_THAT(symbolFindings(analyse({dir_ / "app"}, settings)), IsEmpty());
  // Without the system root the library is not on this machine: nothing is judged.
  EXPECT_THAT(symbolFindings(analyse({dir_ / "app"})), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tools, SymbolCheck, ::testing::Values(Tool::InProcess), toolName);

}  // namespace
}  // namespace obrelle::endtoend
