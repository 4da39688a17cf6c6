#include "analysis/SymbolExports.h"

#include <set>
#include <unordered_map>

#include "analysis/CanonicalPath.h"
#include "analysis/LibraryResolution.h"
#include "analysis/SystemLibraries.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

bool isStubKey(const std::string& key) { return key.ends_with(".tbd"); }

}  // namespace

struct SymbolExports::Offer {
  bool known = false;  // its exports could be read
  ExportIndex names;
  std::vector<std::optional<std::string>> reexports;  // keys; none: a library that cannot be checked
};

bool isReadObjectFile(const std::string& key, const InfoDictionary& record) {
  return record.contains(key::kHeader) && !record.contains(key::kMissingArchitecture) && !isStubKey(key);
}

SymbolExports::SymbolExports(const InfoDictionary& deepInfo, const WalkSettings& settings)
    : deepInfo_(deepInfo), settings_(settings) {}

SymbolExports::~SymbolExports() = default;

std::optional<std::string> SymbolExports::keyOfListedLibrary(const InfoDictionary& record,
                                                             const std::string& name) const {
  const InfoArrayRef libraries = record.arrayForKey(key::kLibraries);
  if (!libraries) return std::nullopt;
  for (const InfoValue& value : *libraries) {
    const InfoDictionaryRef entry = value.dictionary();
    const std::string* path = entry ? entry->stringForKey(key::kPath) : nullptr;
    if (path == nullptr || *path != name) continue;
    const std::string* foundBy = entry->stringForKey(key::kFoundBy);
    const std::string* resolved = entry->stringForKey(key::kResolvedPath);
    if (!foundBy || *foundBy == foundby::kSystemLibraryRule || !resolved) return std::nullopt;
    const InfoDictionaryRef target = deepInfo_.dictionaryForKey(*resolved);
    if (!target || target->contains(key::kMissingArchitecture)) return std::nullopt;
    if (!isReadObjectFile(*resolved, *target) && !isStubKey(*resolved)) return std::nullopt;
    return *resolved;
  }
  return std::nullopt;
}

// A re-exported library that the walk listed is where the walk found it; one that only a stub
// names (stubs list no libraries to walk) is looked up the way the walk looks up system names.
std::optional<std::string> SymbolExports::keyOfReexport(const std::string& fromKey, const std::string& name) const {
  if (const InfoDictionaryRef record = deepInfo_.dictionaryForKey(fromKey); record && !isStubKey(fromKey))
    return keyOfListedLibrary(*record, name);
  if (settings_.systemRoot && isSystemLibraryName(name)) {
    std::vector<std::string> tried;
    const auto match = findUnderSystemRoot(*settings_.systemRoot, name, tried);
    return match ? std::optional(match->path) : std::nullopt;
  }
  if (!isAbsolutePath(name)) return std::nullopt;
  return canonicalPathForPath(name);
}

const SymbolExports::Offer& SymbolExports::offerOf(const std::string& key, const std::string& installName) {
  std::unique_ptr<Offer>& slot = offers_[key];
  if (slot) return *slot;
  if (isStubKey(key)) {
    (void)installName;
    slot = std::make_unique<Offer>();
    return *slot;  // stubs: read below once their symbols can be read
  }
  ObjectFileSymbols symbols = symbolsOfObjectFile(key, settings_.architecture, false, false);
  adopt(key, symbols);
  return *slot;
}

void SymbolExports::adopt(const std::string& key, ObjectFileSymbols& symbols) {
  std::unique_ptr<Offer>& slot = offers_[key];
  slot = std::make_unique<Offer>();
  if (!symbols.read) return;
  slot->known = true;
  slot->names = std::move(symbols.exportIndex);
  for (const std::string& name : symbols.reexportedLibraries) slot->reexports.push_back(keyOfReexport(key, name));
}

Presence SymbolExports::presence(const std::string& key, std::string_view symbol) {
  // Most libraries re-export nothing: one look, with no walk to keep track of.
  const Offer& first = offerOf(key, "");
  if (!first.known) return Presence::Unknown;
  const std::optional<bool> direct = first.names.contains(symbol);
  if (direct.value_or(false)) return Presence::Exported;
  if (first.reexports.empty()) return direct ? Presence::Missing : Presence::Unknown;
  std::vector<std::string> toVisit{key};
  std::set<std::string> visited;
  bool unknown = false;
  while (!toVisit.empty()) {
    const std::string here = std::move(toVisit.back());
    toVisit.pop_back();
    if (!visited.insert(here).second) continue;
    const Offer& offer = offerOf(here, "");
    if (!offer.known) {
      unknown = true;
      continue;
    }
    const std::optional<bool> found = offer.names.contains(symbol);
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

bool SymbolExports::exportedByAnyFile(std::string_view symbol) {
  for (const auto& [key, value] : deepInfo_) {
    const InfoDictionaryRef record = value.dictionary();
    if (!record || (!isReadObjectFile(key, *record) && !isStubKey(key))) continue;
    if (offerOf(key, "").names.contains(symbol).value_or(false)) return true;
  }
  return false;
}

}  // namespace obrelle
