// What the libraries of a walk export, as the loader sees it: each library's own exports and,
// transitively, those of the libraries it re-exports. Read once per library, and held only
// while one check runs.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/SymbolMemory.h"
#include "analysis/Walk.h"
#include "inspection/ObjectFileSymbols.h"

namespace obrelle {

// Unknown: some library on the way could not be read, or was a system library not checked.
enum class Presence { Exported, Missing, Unknown };

class SymbolExports {
 public:
  SymbolExports(const WalkResult& walk, const WalkSettings& settings);
  ~SymbolExports();

  // The key of the library that file lists as name, when the walk found it and its exports
  // can be checked.
  std::optional<std::string> keyOfListedLibrary(const WalkedFile& file, const std::string& name) const;
  // Takes the exports of the file at key from symbols read already (with its imports), so
  // that no file is read twice; they are shared, not copied.
  void adopt(const std::string& key, const SharedSymbols& symbols);
  // Reads what a look-up may reach and was not adopted: the walk's stubs, and every library
  // re-exported on the way. The look-ups below then read nothing and change nothing, so they
  // may run on several threads at once.
  void readTheRest();

  struct Offer;  // what is known of one library's exports
  // One library's exports, kept for a run of look-ups: names in ascending order each start
  // where the one before left its trie, and the library is not looked for again each time.
  class LibraryLookup {
   public:
    LibraryLookup(std::string key, const Offer& offer);

   private:
    friend class SymbolExports;
    std::string key_;
    const Offer* offer_;
    ExportIndex::Lookup direct_;
  };
  LibraryLookup lookupOf(const std::string& key) const;

  // Whether the library at key exports symbol, itself or through the libraries it re-exports.
  Presence presence(const std::string& key, std::string_view symbol) const;
  Presence presence(LibraryLookup& library, std::string_view symbol) const;
  // Whether any file or stub of the walk exports symbol itself: where a flat lookup may find it.
  bool exportedByAnyFile(std::string_view symbol) const;
  // The keys of the libraries whose export trie broke on the way to a name looked up, sorted:
  // what was looked for there was not judged.
  std::vector<std::string> brokenExports() const;

 private:
  Presence presenceThroughReexports(const std::string& key, std::string_view symbol) const;
  const Offer& read(const std::string& key);
  const Offer& offerOf(const std::string& key) const;
  void readStub(const std::string& key, Offer& offer);
  std::optional<std::string> keyOfReexport(const std::string& fromKey, const std::string& name);
  // The key of the library that the stub at path holds under installName, noted as a stub's.
  std::string keyOfStubLibrary(const std::string& path, const std::string& installName);
  const WalkedFile* fileAt(const std::string& key) const;
  // Whether the key is a stub's: one the walk read, or a library a stub holds besides its first.
  bool isStub(const std::string& key) const;
  bool stubHolds(const std::string& path, const std::string& installName);

  struct StubLibrary {
    std::string path, installName;
  };

  const WalkResult& walk_;
  const WalkSettings& settings_;
  std::unordered_map<std::string, std::unique_ptr<Offer>> offers_;
  std::map<std::pair<std::string, std::string>, bool> stubHolds_;
  std::map<std::string, StubLibrary> stubLibraries_;  // by key
};

}  // namespace obrelle
