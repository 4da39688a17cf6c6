#include "analysis/SymbolCheck.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "analysis/LibraryResolution.h"
#include "analysis/ParallelWork.h"
#include "analysis/SymbolExports.h"
#include "analysis/SymbolReadAhead.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"
#include "foundation/SymbolNames.h"
#include "inspection/ObjectFileSymbols.h"

namespace obrelle {

namespace {

// Findings named one by one for each library; the rest are counted. A thousand identical
// lines help nobody.
constexpr std::size_t kNamedPerLibrary = 5;

struct Missing {
  std::vector<std::string> strong;
  std::vector<std::string> weak;
};

// Where a group of missing imports was looked for.
struct Group {
  std::string libraryName;                             // as the file lists it, or "main executable"
  std::string shownName;                               // as findings name it
  WalkedLibrary* entry = nullptr;                      // the library entry, when there is one
  std::optional<std::string> target;                   // the library's record key, when it can be checked
  std::optional<SymbolExports::LibraryLookup> lookup;  // of the target
  Missing missing;
};

// What the look-ups found for one file, written into its record afterwards.
struct Verdict {
  std::map<std::int64_t, Group> groups;
  std::vector<std::string> badOrdinals;
  std::size_t lookedUp = 0;
};

class SymbolCheck {
 public:
  SymbolCheck(WalkResult& walk, const std::optional<std::string>& executableKey, const WalkSettings& settings)
      : walk_(walk), executableKey_(executableKey), settings_(settings), exports_(walk, settings) {}

  // Every file is read once, its imports and exports together, on as many threads as the walk
  // used; then each file's imports are looked up in what the others export, on as many
  // threads again; and last the findings are written, on this one.
  void run() {
    std::vector<std::pair<std::string, WalkedFile*>> files;
    for (auto& [key, file] : walk_)
      if (file.isReadObjectFile()) files.emplace_back(key, &file);
    std::vector<SharedSymbols> symbols(files.size());
    readInParallel(files, symbols);
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (settings_.listSymbols) listSymbols(*files[i].second, *symbols[i]);
      exports_.adopt(files[i].first, symbols[i]);
    }
    exports_.readTheRest();
    std::vector<Verdict> verdicts(files.size());
    forEachInParallel(files.size(), settings_, [&](std::size_t i) {
      try {
        verdicts[i] = judge(files[i].first, *files[i].second, *symbols[i]);
      } catch (const std::exception&) {
        verdicts[i] = Verdict();  // out of memory: nothing of it is judged
      }
    });
    for (std::size_t i = 0; i < files.size(); ++i) write(*files[i].second, *symbols[i], verdicts[i]);
    for (const std::string& key : exports_.brokenExports())
      if (const auto file = walk_.find(key); file != walk_.end())
        file->second.addFinding(Severity::Comment, code::kSymbolsUnreadable,
                                "symbols not all read, so not all checked: its export trie is broken on the way to "
                                "a name that another file imports");
  }

 private:
  void readInParallel(const std::vector<std::pair<std::string, WalkedFile*>>& files,
                      std::vector<SharedSymbols>& symbols) const {
    forEachInParallel(files.size(), settings_, [&](std::size_t i) {
      const std::string& key = files[i].first;
      const auto read = [&]() {
        try {
          if (settings_.symbolReadAhead)
            if (std::optional<ObjectFileSymbols> ahead = settings_.symbolReadAhead->take(key)) return std::move(*ahead);
          return symbolsOfObjectFile(key, settings_.architecture, true, settings_.listSymbols);
        } catch (const std::exception& e) {
          ObjectFileSymbols unread;
          unread.problems.assign(1, e.what());  // not read: nothing of it is judged
          return unread;
        }
      };
      try {
        symbols[i] = settings_.symbolMemory ? settings_.symbolMemory->symbolsFor(key, settings_.architecture, read)
                                            : std::make_shared<const ObjectFileSymbols>(read());
      } catch (const std::exception&) {
        symbols[i] = std::make_shared<const ObjectFileSymbols>();  // out of memory: nothing of it is judged
      }
    });
  }

  Verdict judge(const std::string& key, WalkedFile& record, const ObjectFileSymbols& symbols) const {
    Verdict verdict;
    if (!symbols.read) return verdict;
    for (const ImportedName& import : symbols.imports) {
      const std::int64_t ordinal = import.libraryOrdinal;
      if (ordinal == kOrdinalOfSelf) continue;
      if (ordinal > 0 && static_cast<std::uint64_t>(ordinal) <= symbols.libraries.size()) {
        checkLibraryImport(record, symbols.libraries[static_cast<std::size_t>(ordinal - 1)], import,
                           verdict.groups[ordinal]);
      } else if (ordinal == kOrdinalOfMainExecutable && executableKey_ && *executableKey_ != key) {
        Group& group = verdict.groups[ordinal];
        group.libraryName = placeOfOrdinal(ordinal, symbols.libraries);
        group.shownName = "main executable " + *executableKey_;
        if (exports_.presence(*executableKey_, import.name) == Presence::Missing) note(group.missing, import);
      } else if (ordinal == kOrdinalOfMainExecutable || ordinal == kOrdinalOfFlatLookup ||
                 ordinal == kOrdinalOfWeakLookup) {
        if (!exports_.exportedByAnyFile(import.name)) ++verdict.lookedUp;
      } else {
        verdict.badOrdinals.push_back(import.name + " (ordinal " + std::to_string(ordinal) + ")");
      }
    }
    return verdict;
  }

  void write(WalkedFile& record, const ObjectFileSymbols& symbols, const Verdict& verdict) const {
    describeUnreadable(record, symbols);
    if (!symbols.read) return;
    for (const auto& [ordinal, group] : verdict.groups) describe(record, group);
    describeBadOrdinals(record, verdict.badOrdinals, symbols.libraries.size());
    // An object file's undefined names are the static linker's business, not the loader's.
    if (verdict.lookedUp > 0 && record.isLoadedCode())
      record.addFinding(Severity::Comment, code::kSymbolsLookedUp,
                        std::to_string(verdict.lookedUp) + (verdict.lookedUp == 1 ? " symbol is" : " symbols are") +
                            " looked up in the process at run time: not checked");
  }

  void checkLibraryImport(WalkedFile& record, const std::string& libraryName, const ImportedName& import,
                          Group& group) const {
    if (group.libraryName.empty()) {
      group.libraryName = libraryName;
      group.shownName = lastPathComponent(libraryName);
      group.entry = entryNamed(record, libraryName);
      group.target = exports_.keyOfListedLibrary(record, libraryName);
      if (group.target) group.lookup = exports_.lookupOf(*group.target);
    }
    // The imports come in ascending order: each look-up starts where the one before ended.
    if (group.lookup && exports_.presence(*group.lookup, import.name) == Presence::Missing) note(group.missing, import);
  }

  // Every import and export, for a reader who wants to see them all.
  void listSymbols(WalkedFile& record, const ObjectFileSymbols& symbols) const {
    std::vector<SymbolItem>& imports = record.imports.emplace();
    imports.reserve(symbols.imports.size());
    for (const ImportedName& import : symbols.imports)
      imports.push_back(symbolItem(import.name, placeOfOrdinal(import.libraryOrdinal, symbols.libraries), import.weak));
    std::vector<SymbolItem>& exports = record.exports.emplace();
    exports.reserve(symbols.exports.size());
    for (std::size_t i = 0; i < symbols.exports.size(); ++i)
      exports.push_back(symbolItem(std::string(symbols.exports.at(i)), std::nullopt, false));
  }

  SymbolItem symbolItem(const std::string& name, const std::optional<std::string>& library, bool weak) const {
    return {name, library, weak, settings_.architecture};
  }

  static void note(Missing& missing, const ImportedName& import) {
    (import.weak ? missing.weak : missing.strong).push_back(import.name);
  }

  static WalkedLibrary* entryNamed(WalkedFile& record, const std::string& name) {
    if (!record.libraries) return nullptr;
    for (WalkedLibrary& library : *record.libraries)
      if (library.installName() == name) return &library;
    return nullptr;
  }

  // The first few missing imports one finding each, then how many more; strong ones are
  // errors on the loader and on its entry, weak ones comments: the program starts, and its
  // code must test the symbol before it calls it.
  void describe(WalkedFile& record, const Group& group) const {
    describeSome(record, group, group.missing.strong, false);
    describeSome(record, group, group.missing.weak, true);
    for (const bool weak : {false, true})
      for (const std::string& name : weak ? group.missing.weak : group.missing.strong)
        record.missingSymbols.push_back(symbolItem(name, group.libraryName, weak));
  }

  static void describeSome(WalkedFile& record, const Group& group, const std::vector<std::string>& names, bool weak) {
    const Severity severity = weak ? Severity::Comment : Severity::Error;
    const char* code = weak ? code::kWeakSymbolMissing : code::kSymbolMissing;
    const std::string kind = weak ? "weak symbol " : "symbol ";
    auto add = [&](const std::string& text) {
      record.addFinding(severity, code, text);
      if (group.entry) addFinding(group.entry->findings, severity, code, text);
    };
    for (std::size_t i = 0; i < names.size() && i < kNamedPerLibrary; ++i)
      add(kind + demangledSymbolName(names[i]) + " not found in " + group.shownName);
    if (names.size() > kNamedPerLibrary)
      add("and " + std::to_string(names.size() - kNamedPerLibrary) + " more " + (weak ? "weak " : "") +
          "symbols not found in " + group.shownName);
  }

  // What could not be read is not judged: the reader says so, once for the file.
  static void describeUnreadable(WalkedFile& record, const ObjectFileSymbols& symbols) {
    if (symbols.problems.empty()) return;
    std::string text =
        (symbols.read ? "symbols not all read, so not all checked: " : "symbols not read, so not checked: ") +
        symbols.problems.front();
    if (symbols.problems.size() > 1) text += " (and " + std::to_string(symbols.problems.size() - 1) + " more)";
    record.addFinding(Severity::Comment, code::kSymbolsUnreadable, text);
  }

  static void describeBadOrdinals(WalkedFile& record, const std::vector<std::string>& names, std::size_t libraries) {
    const std::string which = "names no library of the file's " + std::to_string(libraries);
    for (std::size_t i = 0; i < names.size() && i < kNamedPerLibrary; ++i)
      record.addFinding(Severity::Error, code::kSymbolOrdinalInvalid,
                        "symbol " + demangledSymbolName(names[i]) + " " + which);
    if (names.size() > kNamedPerLibrary)
      record.addFinding(
          Severity::Error, code::kSymbolOrdinalInvalid,
          "and " + std::to_string(names.size() - kNamedPerLibrary) + " more symbols whose ordinal " + which);
  }

  WalkResult& walk_;
  const std::optional<std::string>& executableKey_;
  const WalkSettings& settings_;
  SymbolExports exports_;
};

}  // namespace

void checkSymbolsOfWalk(WalkResult& walk, const std::optional<std::string>& executableKey,
                        const WalkSettings& settings) {
  SymbolCheck(walk, executableKey, settings).run();
}

}  // namespace obrelle
