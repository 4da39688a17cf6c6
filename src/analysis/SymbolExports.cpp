#include "analysis/SymbolExports.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <unordered_map>

#include "analysis/CanonicalPath.h"
#include "analysis/LibraryResolution.h"
#include "analysis/SystemLibraries.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"
#include "inspection/TextStub.h"
#include "inspection/TextStubSymbols.h"

namespace obrelle {

namespace {

// The exports of a library whose exports are not known: none.
std::shared_ptr<const ExportIndex> noExports() {
  static const auto none = std::make_shared<const ExportIndex>();
  return none;
}

// The key of a library that a stub holds besides its first (an umbrella's re-exports written
// into its own stub): no walk key holds a NUL.
std::string stubLibraryKey(const std::string& path, const std::string& installName) {
  return path + '\0' + installName;
}

}  // namespace

struct SymbolExports::Offer {
  bool known = false;  // its exports could be read
  // Shared with the symbols it was read with, which a run's other programs may use too.
  std::shared_ptr<const ExportIndex> names = noExports();
  std::vector<std::optional<std::string>> reexports;  // keys; none: a library that cannot be checked
  // Set by the look-ups, on whatever thread, when the trie broke on the way to a name.
  mutable std::atomic<bool> broken{false};

  std::optional<bool> contains(std::string_view symbol, ExportIndex::Lookup* lookup = nullptr) const {
    const std::optional<bool> found = lookup ? lookup->contains(symbol) : names->contains(symbol);
    if (!found) broken.store(true, std::memory_order_relaxed);
    return found;
  }
};

SymbolExports::SymbolExports(const WalkResult& walk, const WalkSettings& settings) : walk_(walk), settings_(settings) {}

SymbolExports::~SymbolExports() = default;

const WalkedFile* SymbolExports::fileAt(const std::string& key) const {
  const auto found = walk_.find(key);
  return found == walk_.end() ? nullptr : &found->second;
}

bool SymbolExports::isStub(const std::string& key) const {
  if (stubLibraries_.count(key)) return true;
  const WalkedFile* file = fileAt(key);
  return file && file->kind == LibraryKind::TextStub;
}

std::optional<std::string> SymbolExports::keyOfListedLibrary(const WalkedFile& file, const std::string& name) const {
  if (!file.libraries) return std::nullopt;
  for (const WalkedLibrary& library : *file.libraries) {
    if (library.installName() != name) continue;
    if (!library.foundBy || library.foundBy->how == HowFound::SystemLibraryRule) return std::nullopt;
    const WalkedFile* target = fileAt(library.resolvedPath());
    if (!target || target->lacksArchitecture()) return std::nullopt;
    if (!target->isReadObjectFile() && target->kind != LibraryKind::TextStub) return std::nullopt;
    return library.resolvedPath();
  }
  return std::nullopt;
}

std::string SymbolExports::keyOfStubLibrary(const std::string& path, const std::string& installName) {
  std::string key = stubLibraryKey(path, installName);
  stubLibraries_.emplace(key, StubLibrary{path, installName});
  return key;
}

// A re-exported library that the walk listed is where the walk found it; one that only a stub
// names (stubs list no libraries to walk) is looked up the way the walk looks up system names.
std::optional<std::string> SymbolExports::keyOfReexport(const std::string& fromKey, const std::string& name) {
  const WalkedFile* from = fileAt(fromKey);
  if (from && !isStub(fromKey)) return keyOfListedLibrary(*from, name);
  if (settings_.systemRoot && isSystemLibraryName(name)) {
    std::vector<std::string> tried;
    if (const auto match = findUnderSystemRoot(*settings_.systemRoot, name, tried))
      return match->isStub ? keyOfStubLibrary(match->path, name) : match->path;
  }
  // SDKs write an umbrella's re-exported libraries into the umbrella's own stub.
  if (isStub(fromKey)) {
    const auto library = stubLibraries_.find(fromKey);
    const std::string path = library == stubLibraries_.end() ? fromKey : library->second.path;
    if (stubHolds(path, name)) return keyOfStubLibrary(path, name);
  }
  if (!isAbsolutePath(name) || isSystemLibraryName(name)) return std::nullopt;
  return canonicalPathForPath(name);
}

bool SymbolExports::stubHolds(const std::string& path, const std::string& installName) {
  const auto [at, isNew] = stubHolds_.emplace(std::pair(path, installName), false);
  if (!isNew) return at->second;
  try {
    FileRecord identity;
    textStubInfoOfFile(path, installName, identity);
    at->second = identity.id == installName;
  } catch (const MalformedTextStub&) {
  }
  return at->second;
}

// The library a stub holds under the key's install name, else the one the walk read it for.
void SymbolExports::readStub(const std::string& key, Offer& offer) {
  std::string path = key;
  std::string installName;
  if (const auto library = stubLibraries_.find(key); library != stubLibraries_.end()) {
    path = library->second.path;
    installName = library->second.installName;
  } else if (const WalkedFile* file = fileAt(key); file && file->record && file->record->id) {
    installName = *file->record->id;
  }
  TextStubSymbols symbols;
  try {
    symbols = textStubSymbolsOfFile(path, installName, settings_.architecture.value_or(""));
  } catch (const MalformedTextStub&) {
    return;  // the walk says what is wrong with it; nothing here is judged
  }
  // A stub that lists nothing for the architecture most often does not list the architecture:
  // what the library has for it is not known, and nothing is called missing.
  if (symbols.exports.empty() && symbols.reexportedLibraries.empty()) return;
  std::vector<std::string_view> names(symbols.exports.begin(), symbols.exports.end());
  offer.known = true;
  offer.names = std::make_shared<const ExportIndex>(ExportIndex::ofNames(SymbolNameSet(names)));
  for (const std::string& name : symbols.reexportedLibraries) offer.reexports.push_back(keyOfReexport(key, name));
}

const SymbolExports::Offer& SymbolExports::read(const std::string& key) {
  if (const auto found = offers_.find(key); found != offers_.end()) return *found->second;
  if (isStub(key)) {
    auto offer = std::make_unique<Offer>();
    readStub(key, *offer);
    return *offers_.emplace(key, std::move(offer)).first->second;
  }
  // What another program of the run read of the file holds its exports; else they alone are read.
  SharedSymbols symbols = settings_.symbolMemory ? settings_.symbolMemory->known(key, settings_.architecture) : nullptr;
  if (!symbols)
    symbols = std::make_shared<const ObjectFileSymbols>(symbolsOfObjectFile(key, settings_.architecture, false, false));
  adopt(key, symbols);
  return *offers_.at(key);
}

void SymbolExports::adopt(const std::string& key, const SharedSymbols& symbols) {
  std::unique_ptr<Offer>& slot = offers_[key];
  slot = std::make_unique<Offer>();
  if (!symbols->read) return;
  slot->known = true;
  slot->names = std::shared_ptr<const ExportIndex>(symbols, &symbols->exportIndex);
  for (const std::string& name : symbols->reexportedLibraries) slot->reexports.push_back(keyOfReexport(key, name));
}

void SymbolExports::readTheRest() {
  std::vector<std::string> toRead;
  for (const auto& [key, file] : walk_)
    if (file.isReadObjectFile() || file.kind == LibraryKind::TextStub) toRead.push_back(key);
  std::set<std::string> seen;
  while (!toRead.empty()) {
    const std::string key = std::move(toRead.back());
    toRead.pop_back();
    if (!seen.insert(key).second) continue;
    for (const std::optional<std::string>& next : read(key).reexports)
      if (next) toRead.push_back(*next);
  }
}

// Every library a look-up can reach was read before; one that was not is not known.
const SymbolExports::Offer& SymbolExports::offerOf(const std::string& key) const {
  static const Offer unknown;
  const auto found = offers_.find(key);
  return found == offers_.end() ? unknown : *found->second;
}

SymbolExports::LibraryLookup::LibraryLookup(std::string key, const Offer& offer)
    : key_(std::move(key)), offer_(&offer), direct_(*offer.names) {}

SymbolExports::LibraryLookup SymbolExports::lookupOf(const std::string& key) const {
  return LibraryLookup(key, offerOf(key));
}

Presence SymbolExports::presence(const std::string& key, std::string_view symbol) const {
  // Most libraries re-export nothing: one look, with no walk to keep track of.
  const Offer& first = offerOf(key);
  if (!first.known) return Presence::Unknown;
  const std::optional<bool> direct = first.contains(symbol);
  if (direct.value_or(false)) return Presence::Exported;
  if (first.reexports.empty()) return direct ? Presence::Missing : Presence::Unknown;
  return presenceThroughReexports(key, symbol);
}

Presence SymbolExports::presence(LibraryLookup& library, std::string_view symbol) const {
  const Offer& first = *library.offer_;
  if (!first.known) return Presence::Unknown;
  const std::optional<bool> direct = first.contains(symbol, &library.direct_);
  if (direct.value_or(false)) return Presence::Exported;
  if (first.reexports.empty()) return direct ? Presence::Missing : Presence::Unknown;
  return presenceThroughReexports(library.key_, symbol);
}

Presence SymbolExports::presenceThroughReexports(const std::string& key, std::string_view symbol) const {
  std::vector<std::string> toVisit{key};
  std::set<std::string> visited;
  bool unknown = false;
  while (!toVisit.empty()) {
    const std::string here = std::move(toVisit.back());
    toVisit.pop_back();
    if (!visited.insert(here).second) continue;
    const Offer& offer = offerOf(here);
    if (!offer.known) {
      unknown = true;
      continue;
    }
    const std::optional<bool> found = offer.contains(symbol);
    if (!found) unknown = true;
    if (found.value_or(false)) return Presence::Exported;
    for (const std::optional<std::string>& next : offer.reexports) {
      if (next)
        toVisit.push_back(*next);
      else
        unknown = true;
    }
  }
  return unknown ? Presence::Unknown : Presence::Missing;
}

std::vector<std::string> SymbolExports::brokenExports() const {
  std::vector<std::string> keys;
  for (const auto& [key, offer] : offers_)
    if (offer->broken.load(std::memory_order_relaxed)) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool SymbolExports::exportedByAnyFile(std::string_view symbol) const {
  for (const auto& [key, file] : walk_) {
    if (!file.isReadObjectFile() && file.kind != LibraryKind::TextStub) continue;
    if (offerOf(key).contains(symbol).value_or(false)) return true;
  }
  return false;
}

}  // namespace obrelle
