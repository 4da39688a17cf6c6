// A stub's exports for one architecture: the identity readers choose the library
// (TextStubYaml.cpp, TextStubJson.cpp), a second reading gathers its sections
// (TextStubSymbolsYaml.cpp, TextStubSymbolsJson.cpp), and here the architecture picks the
// sections and each name becomes the one the loader binds.
#include "inspection/TextStubSymbols.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <unordered_set>

#include "inspection/TextStubContents.h"

namespace obrelle {

namespace {

using textstub::StubContents;
using textstub::StubNameKind;

// The Objective-C runtimes whose names a section's targets bind: the modern one, and the one
// of 32-bit Intel macOS, whose classes are ".objc_class_name_X" and which exports no
// metaclasses, exception types or instance variables.
constexpr std::uint8_t kModernRuntime = 1;
constexpr std::uint8_t kOldRuntime = 2;

// "arm64-macos" is arm64 on macOS; formats 1 to 3 write the architecture alone and name the
// platform once for the document ("macosx").
std::uint8_t runtimesOf(std::string_view target, std::string_view documentPlatform, const std::string& architecture) {
  const std::size_t dash = target.find('-');
  const std::string_view arch = target.substr(0, dash);
  const std::string_view platform = dash == std::string_view::npos ? documentPlatform : target.substr(dash + 1);
  if (!architecture.empty() && arch != architecture) return 0;
  return arch == "i386" && (platform == "macos" || platform == "macosx") ? kOldRuntime : kModernRuntime;
}

// For each section, the runtimes of its targets that match the architecture; none when none
// matches. A section that names no targets has the library's.
std::vector<std::uint8_t> sectionRuntimes(const StubContents& contents, const std::string& architecture) {
  std::vector<std::uint8_t> runtimes(contents.sectionCount(), 0);
  std::uint8_t libraryRuntimes = 0;
  for (const textstub::StubName& name : contents.names()) {
    if (name.kind == StubNameKind::kLibraryTarget)
      libraryRuntimes |= runtimesOf(contents.text(name), contents.documentPlatform, architecture);
    if (name.kind == StubNameKind::kTarget && name.section < runtimes.size())
      runtimes[name.section] |= runtimesOf(contents.text(name), contents.documentPlatform, architecture);
  }
  for (std::size_t section = 0; section < runtimes.size(); ++section)
    if (!contents.listsTargets(section)) runtimes[section] = libraryRuntimes;
  return runtimes;
}

// A name of the stub and how the loader's name is made from it.
enum class Binding : std::uint8_t { kAsWritten, kClass, kOldClass, kEhType, kIvar };
struct BoundName {
  Binding binding;
  std::string_view name;
  bool operator<(const BoundName& other) const { return std::tie(binding, name) < std::tie(other.binding, other.name); }
  bool operator==(const BoundName& other) const { return binding == other.binding && name == other.name; }
};

void addBound(std::vector<std::string>& exports, const BoundName& bound) {
  const std::string name(bound.name);
  switch (bound.binding) {
    case Binding::kAsWritten:
      exports.push_back(name);
      break;
    case Binding::kClass:
      exports.push_back("_OBJC_CLASS_$_" + name);
      exports.push_back("_OBJC_METACLASS_$_" + name);
      break;
    case Binding::kOldClass:
      exports.push_back(".objc_class_name_" + name);
      break;
    case Binding::kEhType:
      exports.push_back("_OBJC_EHTYPE_$_" + name);
      break;
    case Binding::kIvar:
      exports.push_back("_OBJC_IVAR_$_" + name);
      break;
  }
}

// Sorted and without repeats once it has doubled since it last was, so that a stub that
// repeats a few names many times never holds them all at once.
void sortUnique(std::vector<BoundName>& bound) {
  std::sort(bound.begin(), bound.end());
  bound.erase(std::unique(bound.begin(), bound.end()), bound.end());
}
void compact(std::vector<BoundName>& bound, std::size_t& compactedSize) {
  if (bound.size() < 2 * compactedSize + 4096) return;
  sortUnique(bound);
  compactedSize = bound.size();
}

// Names that repeat are made once: a stub may list a class under every architecture.
TextStubSymbols symbolsOfContents(const StubContents& contents, const std::string& architecture) {
  const std::vector<std::uint8_t> runtimes = sectionRuntimes(contents, architecture);
  std::vector<BoundName> bound;
  TextStubSymbols symbols;
  std::unordered_set<std::string_view> librariesSeen;
  std::size_t compactedSize = 0;
  for (const textstub::StubName& entry : contents.names()) {
    compact(bound, compactedSize);
    const std::uint8_t runtime = entry.section < runtimes.size() ? runtimes[entry.section] : 0;
    if (runtime == 0) continue;
    const std::string_view name = contents.text(entry);
    switch (entry.kind) {
      case StubNameKind::kSymbol:
        bound.push_back({Binding::kAsWritten, name});
        break;
      case StubNameKind::kObjcClass:
        if (runtime & kModernRuntime) bound.push_back({Binding::kClass, name});
        if (runtime & kOldRuntime) bound.push_back({Binding::kOldClass, name});
        break;
      case StubNameKind::kObjcEhType:
        if (runtime & kModernRuntime) bound.push_back({Binding::kEhType, name});
        break;
      case StubNameKind::kObjcIvar:
        if (runtime & kModernRuntime) bound.push_back({Binding::kIvar, name});
        break;
      case StubNameKind::kLibrary:
        if (librariesSeen.insert(name).second) symbols.reexportedLibraries.emplace_back(name);
        break;
      default:
        break;
    }
  }
  sortUnique(bound);
  for (const BoundName& name : bound) addBound(symbols.exports, name);
  std::sort(symbols.exports.begin(), symbols.exports.end());
  symbols.exports.erase(std::unique(symbols.exports.begin(), symbols.exports.end()), symbols.exports.end());
  return symbols;
}

}  // namespace

TextStubSymbols textStubSymbolsFromData(std::string_view text, const std::string& sourceName,
                                        const std::string& wantedInstallName, const std::string& architecture) {
  const bool isJson = textstub::isJsonStub(text, sourceName);
  const textstub::StubLibrary chosen = isJson ? textstub::jsonStubLibrary(text, sourceName, wantedInstallName)
                                              : textstub::yamlStubLibrary(text, sourceName, wantedInstallName);
  StubContents contents(sourceName, text.size());
  if (isJson)
    textstub::jsonStubContents(text, sourceName, chosen, contents);
  else
    textstub::yamlStubContents(text, sourceName, chosen, contents);
  return symbolsOfContents(contents, architecture);
}

TextStubSymbols textStubSymbolsOfFile(const std::string& path, const std::string& wantedInstallName,
                                      const std::string& architecture) {
  return textStubSymbolsFromData(textstub::contentsOfTextStub(path), path, wantedInstallName, architecture);
}

}  // namespace obrelle
