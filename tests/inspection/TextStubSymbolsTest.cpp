// What text stubs say their libraries export, per architecture, in each format; and what is
// refused, with why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/FileTree.h"
#include "inspection/TextStubSymbols.h"

namespace obrelle {
namespace {

using testing::scratchRoot;
using testing::writeFile;
using Names = std::vector<std::string>;

// Only names the stub in messages: the tests that use it pass the text itself, and no file is
// opened at this path.
const std::string kSource = "/sdk/usr/lib/libfoo.tbd";

// The message of the failure a stub raises; empty when it raises none.
std::string failureOf(const std::string& text, const std::string& architecture = "x86_64") {
  // Catches only the exception for malformed stubs; another type would escape and fail the test.
  // The empty wanted name selects the first or main library.
  try {
    textStubSymbolsFromData(text, kSource, "", architecture);
  } catch (const MalformedTextStub& failure) {
    return failure.what();
  }
  return "";
}

// Objective-C names carry a leading underscore in this format, which is not doubled when the
// symbol is formed: _Shared gives _OBJC_CLASS_$_Shared, and _Shared._count gives
// _OBJC_IVAR_$_Shared._count. The second section is for x86_64 alone, so _weak64 must be absent
// for i386. Client is no symbol and must not appear at all.
const std::string kFormat1 =
    "---\narchs: [ i386, x86_64 ]\nplatform: macosx\ninstall-name: /usr/lib/libfoo.dylib\n"
    "exports:\n"
    "  - archs: [ i386, x86_64 ]\n"
    "    symbols: [ _both ]\n"
    "    objc-classes: [ _Shared ]\n"
    "    re-exports: [ /usr/lib/libbar.dylib ]\n"
    "  - archs: [ x86_64 ]\n"
    "    weak-def-symbols: [ _weak64 ]\n"
    "    objc-ivars: [ _Shared._count ]\n"
    "    allowed-clients: [ Client ]\n"
    "...\n";

// In the first section the names stand before their architectures, so a reader cannot decide on a
// name until it has seen the whole section. _imported stands under undefineds and must not turn up
// among the exports.
const std::string kFormat2 =
    "--- !tapi-tbd-v2\narchs: [ x86_64, arm64 ]\nplatform: macosx\ninstall-name: /usr/lib/libfoo.dylib\n"
    "exports:\n"
    "  - symbols: [ _late ]\n"  // the architectures may follow the names
    "    archs: [ x86_64 ]\n"
    "    thread-local-symbols: [ _tlv ]\n"
    "    objc-classes: [ _Intel ]\n"
    "  - archs: [ arm64 ]\n"
    "    symbols: [ _arm ]\n"
    "    re-exports: [ /usr/lib/libarm.dylib ]\n"
    "undefineds:\n  - archs: [ x86_64, arm64 ]\n    symbols: [ _imported ]\n"
    "...\n";

// Class names have no leading underscore here, unlike in formats 1 and 2. The libraries are listed
// with libb before liba to show that their order is kept, while _z and _a come out sorted. liba
// stands again in the arm64e section to show that a repeat is dropped.
const std::string kFormat3 =
    "--- !tapi-tbd-v3\narchs: [ x86_64, arm64, arm64e ]\nplatform: macosx\ninstall-name: /usr/lib/libfoo.dylib\n"
    "exports:\n"
    "  - archs: [ x86_64, arm64, arm64e ]\n"
    "    allowable-clients: [ Client ]\n"
    "    re-exports: [ /usr/lib/libb.dylib, /usr/lib/liba.dylib ]\n"
    "    symbols: [ _z, _a ]\n"
    "    objc-classes: [ NSThing ]\n"
    "    objc-eh-types: [ NSThing ]\n"
    "    objc-ivars: [ NSThing._x ]\n"
    "  - archs: [ arm64e ]\n"
    "    re-exports: [ /usr/lib/liba.dylib, /usr/lib/libc.dylib ]\n"
    "    weak-def-symbols: [ _e ]\n"
    "...\n";

// Targets pair an architecture with a platform, and a request names only the architecture. x86_64
// therefore reaches the first exports section through x86_64-maccatalyst, although x86_64-macos is
// not listed there. Symbols under reexports count as exports; the umbrella and the undefineds do
// not.
const std::string kFormat4 =
    "--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos, arm64-macos, x86_64-maccatalyst, i386-macos ]\n"
    "install-name: /usr/lib/libfoo.dylib\nparent-umbrella:\n  - targets: [ arm64-macos ]\n    umbrella: System\n"
    "reexported-libraries:\n"
    "  - targets: [ arm64-macos ]\n    libraries: [ /usr/lib/libarm.dylib ]\n"
    "  - targets: [ x86_64-macos, x86_64-maccatalyst ]\n    libraries: [ /usr/lib/libintel.dylib ]\n"
    "exports:\n"
    "  - targets: [ x86_64-maccatalyst, arm64-macos ]\n"
    "    symbols: [ _common ]\n    weak-symbols: [ _weak ]\n    thread-local-symbols: [ _tlv ]\n"
    "    objc-classes: [ Thing ]\n"
    "  - targets: [ i386-macos ]\n    objc-classes: [ Old ]\n    objc-ivars: [ Old._x ]\n    objc-eh-types: [ Old ]\n"
    "reexports:\n"
    "  - targets: [ arm64-macos ]\n    symbols: [ _forwarded ]\n    objc-eh-types: [ Err ]\n"
    "undefineds:\n  - targets: [ arm64-macos ]\n    symbols: [ _imported ]\n"
    "...\n";

// The same kinds of names in JSON, split into data and text. A section without targets applies to
// every target in target_info, so libeverywhere and _everywhere are found for both architectures,
// but for i386, which target_info lacks, nothing is.
const std::string kFormat5 = R"({"tapi_tbd_version": 5, "main_library": {
    "target_info": [{"target": "x86_64-macos"}, {"target": "arm64-macos"}],
    "install_names": [{"name": "/usr/lib/libfoo.dylib"}],
    "reexported_libraries": [{"targets": ["arm64-macos"], "names": ["/usr/lib/libarm.dylib"]},
                             {"names": ["/usr/lib/libeverywhere.dylib"]}],
    "exported_symbols": [
      {"data": {"global": ["_everywhere"], "objc_class": ["Thing"]},
       "text": {"weak": ["_weakText"], "thread_local": ["_tlv"]}},
      {"targets": ["arm64-macos"], "data": {"objc_eh_type": ["Err"], "objc_ivar": ["Thing._x"]}}],
    "reexported_symbols": [{"targets": ["x86_64-macos"], "text": {"global": ["_intelOnly"]}}],
    "undefined_symbols": [{"data": {"global": ["_imported"]}}]}})";

TEST(TextStubSymbols, ReadsTheExportsOfEachFormatForOneArchitecture) {
  // Exports are expected in byte order: "." comes before "_", and capitals before small letters,
  // so .objc_class_name_Shared precedes _both and _OBJC_CLASS_$_Thing precedes _common. One class
  // gives two symbols, class and metaclass, in the modern runtime, but a single one in the old
  // runtime of 32-bit macOS. There instance variables and exception types give none, so the Old
  // section of format 4 yields one name from three lists.
  const struct {
    const char* name;
    // Refers to the constants above and does not copy them; they live as long as the program.
    const std::string& text;
    std::string architecture;
    Names exports, libraries;
  } cases[] = {
      {"format 1, 32-bit Intel macOS: classes of the old runtime only",
       kFormat1,
       "i386",
       {".objc_class_name_Shared", "_both"},
       {"/usr/lib/libbar.dylib"}},
      {"format 1, 64-bit Intel",
       kFormat1,
       "x86_64",
       {"_OBJC_CLASS_$_Shared", "_OBJC_IVAR_$_Shared._count", "_OBJC_METACLASS_$_Shared", "_both", "_weak64"},
       {"/usr/lib/libbar.dylib"}},
      {"format 2, architectures after the names",
       kFormat2,
       "x86_64",
       {"_OBJC_CLASS_$_Intel", "_OBJC_METACLASS_$_Intel", "_late", "_tlv"},
       {}},
      {"format 2, arm64", kFormat2, "arm64", {"_arm"}, {"/usr/lib/libarm.dylib"}},
      {"format 2, an architecture the stub does not have", kFormat2, "armv7", {}, {}},
      {"format 3, classes as written",
       kFormat3,
       "arm64",
       {"_OBJC_CLASS_$_NSThing", "_OBJC_EHTYPE_$_NSThing", "_OBJC_IVAR_$_NSThing._x", "_OBJC_METACLASS_$_NSThing", "_a",
        "_z"},
       {"/usr/lib/libb.dylib", "/usr/lib/liba.dylib"}},
      {"format 3, arm64e is not arm64",
       kFormat3,
       "arm64e",
       {"_OBJC_CLASS_$_NSThing", "_OBJC_EHTYPE_$_NSThing", "_OBJC_IVAR_$_NSThing._x", "_OBJC_METACLASS_$_NSThing", "_a",
        "_e", "_z"},
       {"/usr/lib/libb.dylib", "/usr/lib/liba.dylib", "/usr/lib/libc.dylib"}},
      {"format 4, arm64: exports and re-exports",
       kFormat4,
       "arm64",
       {"_OBJC_CLASS_$_Thing", "_OBJC_EHTYPE_$_Err", "_OBJC_METACLASS_$_Thing", "_common", "_forwarded", "_tlv",
        "_weak"},
       {"/usr/lib/libarm.dylib"}},
      {"format 4, x86_64 through Mac Catalyst",
       kFormat4,
       "x86_64",
       {"_OBJC_CLASS_$_Thing", "_OBJC_METACLASS_$_Thing", "_common", "_tlv", "_weak"},
       {"/usr/lib/libintel.dylib"}},
      {"format 4, 32-bit Intel macOS", kFormat4, "i386", {".objc_class_name_Old"}, {}},
      {"format 5, a section without targets has the library's",
       kFormat5,
       "x86_64",
       {"_OBJC_CLASS_$_Thing", "_OBJC_METACLASS_$_Thing", "_everywhere", "_intelOnly", "_tlv", "_weakText"},
       {"/usr/lib/libeverywhere.dylib"}},
      {"format 5, arm64",
       kFormat5,
       "arm64",
       {"_OBJC_CLASS_$_Thing", "_OBJC_EHTYPE_$_Err", "_OBJC_IVAR_$_Thing._x", "_OBJC_METACLASS_$_Thing", "_everywhere",
        "_tlv", "_weakText"},
       {"/usr/lib/libarm.dylib", "/usr/lib/libeverywhere.dylib"}},
      {"format 5, a target the library does not have", kFormat5, "i386", {}, {}},
  };
  for (const auto& c : cases) {
    // Declared outside the macro, whose statement has a scope of its own, so that the result can
    // be compared afterwards. A stub that raises ends the test with the name of its case.
    TextStubSymbols symbols;
    ASSERT_NO_THROW(symbols = textStubSymbolsFromData(c.text, kSource, "", c.architecture)) << c.name;
    // Compares whole vectors, so an unexpected name, a repeat or a wrong order fails too.
    EXPECT_EQ(symbols.exports, c.exports) << c.name;
    EXPECT_EQ(symbols.reexportedLibraries, c.libraries) << c.name;
  }
}

TEST(TextStubSymbols, NoArchitectureMeansEveryTarget) {
  // An empty architecture gathers the names of all targets, each under its own target's rule: Old,
  // listed for i386-macos, gets the old runtime's name, while Thing, listed for arm64 and Mac
  // Catalyst, gets the modern pair.
  const TextStubSymbols symbols = textStubSymbolsFromData(kFormat4, kSource, "", "");
  EXPECT_EQ(symbols.exports, (Names{".objc_class_name_Old", "_OBJC_CLASS_$_Thing", "_OBJC_EHTYPE_$_Err",
                                    "_OBJC_METACLASS_$_Thing", "_common", "_forwarded", "_tlv", "_weak"}));
  EXPECT_EQ(symbols.reexportedLibraries, (Names{"/usr/lib/libarm.dylib", "/usr/lib/libintel.dylib"}));
  // A library listed for several architectures is named once, where it first stands.
  EXPECT_EQ(textStubSymbolsFromData(kFormat3, kSource, "", "").reexportedLibraries,
            (Names{"/usr/lib/libb.dylib", "/usr/lib/liba.dylib", "/usr/lib/libc.dylib"}));
}

// The modern runtime's names on 32-bit Intel everywhere but macOS (the simulators).
TEST(TextStubSymbols, OnlyMacOSOn32BitIntelHasTheOldRuntime) {
  // The platform stands on a line of its own in this format and inside the target in JSON, so the
  // choice of runtime has to be checked in both syntaxes. With macosx in place of ios the class
  // would give .objc_class_name_Sim.
  const std::string yaml =
      "--- !tapi-tbd-v3\narchs: [ i386 ]\nplatform: ios\ninstall-name: /a.dylib\n"
      "exports:\n  - archs: [ i386 ]\n    objc-classes: [ Sim ]\n...\n";
  const std::string json = R"({"tapi_tbd_version": 5, "main_library": {
      "target_info": [{"target": "i386-ios-simulator"}], "install_names": [{"name": "/a.dylib"}],
      "exported_symbols": [{"data": {"objc_class": ["Sim"]}}]}})";
  // Goes over pointers so that neither text is copied; one expectation serves both syntaxes.
  for (const std::string* text : {&yaml, &json})
    EXPECT_EQ(textStubSymbolsFromData(*text, kSource, "", "i386").exports,
              (Names{"_OBJC_CLASS_$_Sim", "_OBJC_METACLASS_$_Sim"}));
}

// An umbrella stub with its re-exported libraries inlined, in both syntaxes: the wanted
// library's exports, else the first or main library's.
TEST(TextStubSymbols, AStubOfSeveralLibrariesGivesTheWantedOne) {
  // In YAML each library is a document of its own and the umbrella comes first. The JSON below
  // puts the umbrella in main_library and the others in the libraries array.
  const std::string yaml =
      "--- !tapi-tbd\ntbd-version: 4\ntargets: [ arm64-macos ]\ninstall-name: /usr/lib/libSystem.B.dylib\n"
      "reexported-libraries:\n  - targets: [ arm64-macos ]\n    libraries: [ /usr/lib/system/libcache.dylib ]\n"
      "exports:\n  - targets: [ arm64-macos ]\n    symbols: [ _umbrella ]\n...\n"
      "--- !tapi-tbd\ntbd-version: 4\ntargets: [ arm64-macos ]\ninstall-name: /usr/lib/system/libcache.dylib\n"
      "exports:\n  - targets: [ arm64-macos ]\n    symbols: [ _cache_create ]\n...\n";
  const std::string json = R"({"tapi_tbd_version": 5,
      "main_library": {"install_names": [{"name": "/usr/lib/libSystem.B.dylib"}],
        "target_info": [{"target": "arm64-macos"}],
        "reexported_libraries": [{"names": ["/usr/lib/system/libcache.dylib"]}],
        "exported_symbols": [{"text": {"global": ["_umbrella"]}}]},
      "libraries": [{"install_names": [{"name": "/usr/lib/system/libcache.dylib"}],
        "target_info": [{"target": "arm64-macos"}],
        "exported_symbols": [{"text": {"global": ["_cache_create"]}}]}]})";
  // The exports of the libraries are not merged: asking for libcache gives _cache_create without
  // _umbrella, and asking for the umbrella gives its own symbol and only the path of libcache. A
  // name that no library bears falls back to the umbrella and raises no error.
  const struct {
    const char* wanted;
    Names exports, libraries;
  } cases[] = {
      {"/usr/lib/system/libcache.dylib", {"_cache_create"}, {}},
      {"/usr/lib/libSystem.B.dylib", {"_umbrella"}, {"/usr/lib/system/libcache.dylib"}},
      {"/usr/lib/libnothere.dylib", {"_umbrella"}, {"/usr/lib/system/libcache.dylib"}},
  };
  // Two texts with three wanted names each, six readings in all, with the same expectations for
  // both syntaxes.
  for (const std::string* text : {&yaml, &json})
    for (const auto& c : cases) {
      TextStubSymbols symbols;
      ASSERT_NO_THROW(symbols = textStubSymbolsFromData(*text, kSource, c.wanted, "arm64")) << c.wanted;
      EXPECT_EQ(symbols.exports, c.exports) << c.wanted;
      EXPECT_EQ(symbols.reexportedLibraries, c.libraries) << c.wanted;
    }
}

TEST(TextStubSymbols, AnAliasOfATextIsRead) {
  // One anchor marks an architecture and the other a symbol, and both are used in the second
  // section. Were *intel not resolved, _twice would be missing. _once is reached twice, directly
  // and through *name, and is expected only once.
  const std::string text =
      "--- !tapi-tbd-v3\narchs: [ x86_64 ]\nplatform: macosx\ninstall-name: /a.dylib\n"
      "exports:\n  - archs: [ &intel x86_64 ]\n    symbols: [ &name _once ]\n"
      "  - archs: [ *intel ]\n    weak-def-symbols: [ *name, _twice ]\n...\n";
  EXPECT_EQ(textStubSymbolsFromData(text, kSource, "", "x86_64").exports, (Names{"_once", "_twice"}));
}

TEST(TextStubSymbols, WhatCannotBeReadSaysWhy) {
  const std::string v3 = "--- !tapi-tbd-v3\narchs: [ x86_64 ]\ninstall-name: /a.dylib\n";
  const std::string v4 = "--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos ]\ninstall-name: /a.dylib\n";
  // Left open on purpose: each JSON case adds one more key and closes both objects. The JSON
  // messages give the path of keys and no line.
  const std::string v5 = R"({"tapi_tbd_version": 5, "main_library": {"install_names": [{"name": "/a.dylib"}], )";
  // The name has 201 characters and is repeated by 20 aliases, which comes to 4,020 characters
  // from a stub of fewer than 500 bytes. The limit is the stub's own size, so a short text cannot
  // grow into a much larger list of names.
  const std::string aliases = v3 + "long: &long _" + std::string(200, 'l') +
                              "\nexports:\n  - archs: [ x86_64 ]\n    symbols: [ " +
                              [] {
                                std::string many;
                                for (int i = 0; i < 20; ++i) many += "*long, ";
                                return many;
                              }() +
                              "_end ]\n";
  // The message about a missing install name goes on without a colon, the others with one, so the
  // colon belongs to each case.
  const std::string prefix = "text stub " + kSource;
  // A YAML section must name its archs or targets, whereas a JSON section without targets is valid
  // and has the library's. In YAML both "~", which is null, and '' count as an empty symbol.
  // Places are counted from zero in the paths, so symbols[1] is the second name, while lines are
  // counted from one.
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"no install name, as for the identity", "exports:\n  - archs: [ x86_64 ]\n", prefix + " has no install-name"},
      {"exports not a list", v3 + "exports: _a\n", prefix + ": exports (line 4) is not a list"},
      {"a section not a mapping", v3 + "exports:\n  - _a\n",
       prefix + ": exports[0] (line 5) is not a mapping of keys to values"},
      {"a section without archs", v3 + "exports:\n  - symbols: [ _a ]\n",
       prefix + ": exports[0] (line 5) has no archs"},
      {"a section without targets", v4 + "reexports:\n  - symbols: [ _a ]\n",
       prefix + ": reexports[0] (line 6) has no targets"},
      {"symbols not a list", v4 + "exports:\n  - targets: [ x86_64-macos ]\n    symbols: { a: b }\n",
       prefix + ": exports[0].symbols (line 7) is not a list"},
      {"a symbol that is a list", v4 + "exports:\n  - targets: [ x86_64-macos ]\n    symbols: [ [ _a ] ]\n",
       prefix + ": exports[0].symbols[0] (line 7) is not a text"},
      {"an empty symbol", v4 + "exports:\n  - targets: [ x86_64-macos ]\n    symbols: [ _a, ~ ]\n",
       prefix + ": exports[0].symbols[1] (line 7) is empty"},
      {"a symbol of no characters", v4 + "exports:\n  - targets: [ x86_64-macos ]\n    symbols: [ '' ]\n",
       prefix + ": exports[0].symbols[0] (line 7) is empty"},
      {"an alias of a list where symbols stand",
       v4 + "x: &list [ _a ]\nexports:\n  - targets: [ x86_64-macos ]\n    symbols: *list\n",
       prefix + ": exports[0].symbols (line 8) is an alias of a collection, which a text stub never writes where it "
                "lists symbols"},
      {"aliases that repeat a name past the stub's size", aliases,
       prefix + ": aliases repeat its names beyond the " + std::to_string(aliases.size()) +
           " bytes of the stub itself"},
      {"JSON: exports not an array", v5 + R"("exported_symbols": {}}})",
       prefix + ": main_library.exported_symbols is not an array"},
      {"JSON: a section not an object", v5 + R"("exported_symbols": [1]}})",
       prefix + ": main_library.exported_symbols[0] is not an object"},
      {"JSON: a symbol not a string", v5 + R"("exported_symbols": [{"data": {"global": ["_a", 7]}}]}})",
       prefix + ": main_library.exported_symbols[0].data.global[1] is not a string"},
      {"JSON: an empty symbol", v5 + R"("reexported_symbols": [{"text": {"weak": [""]}}]}})",
       prefix + ": main_library.reexported_symbols[0].text.weak[0] is empty"},
      {"JSON: targets not an array", v5 + R"("reexported_libraries": [{"targets": "x86_64-macos"}]}})",
       prefix + ": main_library.reexported_libraries[0].targets is not an array"},
      {"JSON: target info not an array", v5 + R"("target_info": {"target": "x86_64-macos"}}})",
       prefix + ": main_library.target_info is not an array"},
  };
  // No expected message is empty, so a stub that is accepted, for which failureOf returns an empty
  // text, fails its case.
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.text), c.message) << c.name;
}

// Only the chosen library is read: what stands in another library is not looked at.
TEST(TextStubSymbols, AnotherLibraryIsNotLookedAt) {
  const std::string yaml =
      "--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos ]\ninstall-name: /a.dylib\n...\n"
      "--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos ]\ninstall-name: /b.dylib\nexports: 1\n...\n";
  // No library is asked for by name, so the first document is chosen, and the bad exports of the
  // second raise nothing.
  EXPECT_EQ(failureOf(yaml), "");
  // A library without an exports key has an empty list; that is no error.
  EXPECT_EQ(textStubSymbolsFromData(yaml, kSource, "/a.dylib", "x86_64").exports, Names{});
  try {
    textStubSymbolsFromData(yaml, kSource, "/b.dylib", "x86_64");
    ADD_FAILURE() << "the second document was read";
  } catch (const MalformedTextStub& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "text stub " + kSource + ": document 2 (line 6): exports (line 10) is not a list");
  }
}

TEST(TextStubSymbols, ReadsAFileOfAtMostSixteenMebibytes) {
  const std::string s = scratchRoot("TextStubSymbolsFile");
  writeFile(s + "/libfoo.tbd", kFormat4);
  EXPECT_EQ(textStubSymbolsOfFile(s + "/libfoo.tbd", "", "i386").exports, Names{".objc_class_name_Old"});
  // Sparse: the size is looked at before anything is read.
  writeFile(s + "/over.tbd", kFormat4);
  // One byte over the limit, 16,777,217 in all. The file begins with a valid stub, so its size is
  // the only reason to refuse it.
  std::filesystem::resize_file(s + "/over.tbd", 16 * 1024 * 1024 + 1);
  // The messages name the path that was passed in. A file that cannot be opened raises the same
  // exception type as a malformed one, with the system's reason at the end.
  const struct {
    std::string path, message;
  } failures[] = {
      {s + "/missing.tbd", "text stub " + s + "/missing.tbd cannot be read: No such file or directory"},
      {s + "/over.tbd", "text stub " + s + "/over.tbd is larger than 16 MiB"},
  };
  for (const auto& c : failures) {
    // Each path has its own try block, so the first exception does not keep the second file from
    // being checked.
    try {
      textStubSymbolsOfFile(c.path, "", "i386");
      ADD_FAILURE() << c.path << " was read";
    } catch (const MalformedTextStub& failure) {
      EXPECT_EQ(std::string(failure.what()), c.message);
    }
  }
  // The failures recorded above do not leave the test, so the folder is removed after a failed
  // expectation too.
  std::filesystem::remove_all(s);
}

}  // namespace
}  // namespace obrelle
