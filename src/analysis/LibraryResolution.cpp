#include "analysis/LibraryResolution.h"

#include <set>

#include "analysis/CanonicalPath.h"
#include "analysis/InstallNames.h"
#include "analysis/SystemLibraries.h"
#include "foundation/FileManager.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"
#include "foundation/SearchPaths.h"

namespace obrelle {

namespace {

const std::string kRpathPrefix = "@rpath/";

std::string pathExtension(const std::string& component) {
  const auto dot = component.rfind('.');
  return dot == std::string::npos ? std::string() : component.substr(dot + 1);
}

// "Foo.framework/Versions/A/Foo": the name from its last ".framework" component on.
std::optional<std::string> frameworkPart(const std::string& name) {
  const std::vector<std::string> components = pathComponents(name);
  for (auto it = components.end(); it != components.begin();) {
    --it;
    if (pathExtension(*it) == "framework") return pathWithComponents({it, components.end()});
  }
  return std::nullopt;
}

class Resolver {
 public:
  Resolver(const std::string& name, const ResolutionContext& context) : name_(name), context_(context) {
    result_.key = name;
  }

  Resolution run() {
    if (theNameItself() || frameworkSearch() || interpretation() || rpathSearch()) return std::move(result_);
    result_.kind = LibraryKind::NotFound;
    result_.key = name_;
    return std::move(result_);
  }

 private:
  bool take(const std::string& found, bool isExecutable, LibraryKind kind, FoundBy foundBy) {
    result_.kind = kind;
    result_.key = found;
    result_.isExecutable = isExecutable;
    result_.foundBy = std::move(foundBy);
    return true;
  }

  // A candidate path looked up on this machine. Each is looked at once.
  std::optional<std::string> lookUp(const std::string& candidate, bool& isExecutable) {
    isExecutable = false;
    if (!tried_.insert(candidate).second) return std::nullopt;
    noteTried(candidate);
    return canonicalPathForPath(candidate, &isExecutable);
  }

  void noteTried(const std::string& candidate) {
    if (result_.tried.size() < kMostTriedPathsKept)
      result_.tried.push_back(candidate);
    else
      ++result_.triedLeftOut;
  }

  bool isFolder(const std::string& folder) {
    if (context_.rpathFolders != nullptr)
      if (const auto known = context_.rpathFolders->find(folder); known != context_.rpathFolders->end())
        return known->second;
    bool isDirectory = false;
    const bool exists = FileManager::defaultManager().fileExistsAtPath(folder, &isDirectory) && isDirectory;
    if (context_.rpathFolders != nullptr) context_.rpathFolders->emplace(folder, exists);
    return exists;
  }

  // A system name: under the system root when there is one, else on this machine, else
  // unchecked. False only when the system root lacks it.
  bool systemName(const std::string& candidate, const FoundBy& foundBy) {
    if (context_.systemRoot) {
      tried_.insert(candidate);
      if (auto match = findUnderSystemRoot(*context_.systemRoot, candidate, result_.tried)) {
        if (match->isStub) {
          result_.standsFor = candidate;
          return take(match->path, false, LibraryKind::TextStub, FoundBy{HowFound::SystemRootStub});
        }
        return take(match->path, match->isExecutable, LibraryKind::File, FoundBy{HowFound::SystemRoot});
      }
      return false;
    }
    bool isExecutable = false;
    if (auto found = lookUp(candidate, isExecutable)) return take(*found, isExecutable, LibraryKind::File, foundBy);
    // On current systems these libraries live only in the shared cache, and never on
    // another operating system: there is nothing here to check them against.
    return take(candidate, false, LibraryKind::UncheckedSystemLibrary, FoundBy{HowFound::SystemLibraryRule});
  }

  bool theNameItself() {
    if (isSystemLibraryName(name_)) {
      if (systemName(name_, FoundBy{HowFound::Path})) return true;
      // The system being checked does not have it; no other place stands in for it.
      result_.lackedBySystemRoot = true;
      stop_ = true;
      return false;
    }
    if (!isAbsolutePath(name_)) return false;
    bool isExecutable = false;
    if (auto found = lookUp(name_, isExecutable))
      return take(*found, isExecutable, LibraryKind::File, FoundBy{HowFound::Path});
    return false;
  }

  bool frameworkSearch() {
    if (stop_) return false;
    const auto part = frameworkPart(name_);
    if (!part) return false;
    for (const std::string& library : libraryFoldersOfAllDomains()) {
      const std::string candidate =
          stringByAppendingPathComponent(stringByAppendingPathComponent(library, "Frameworks"), *part);
      bool isExecutable = false;
      if (auto found = lookUp(candidate, isExecutable))
        return take(*found, isExecutable, LibraryKind::File, FoundBy{HowFound::FrameworkSearch});
    }
    return false;
  }

  bool interpretation() {
    if (stop_) return false;
    const auto interpreted = interpretedDylibPath(result_.findings, name_, context_.loaderKey, context_.exePath);
    if (!interpreted || *interpreted == name_) return false;
    bool isExecutable = false;
    if (auto found = lookUp(*interpreted, isExecutable)) {
      const HowFound way = name_.starts_with("@executable_path") ? HowFound::ExecutablePath : HowFound::LoaderPath;
      return take(*found, isExecutable, LibraryKind::File, FoundBy{way});
    }
    return false;
  }

  bool rpathSearch() {
    if (stop_ || !name_.starts_with(kRpathPrefix)) return false;
    const std::string rest = name_.substr(kRpathPrefix.size());
    if (rest.empty()) return false;
    for (const RpathHolder& holder : context_.rpathChain) {
      for (const std::string& rpath : holder.rpaths) {
        const auto folder = expandedRpath(rpath, holder.key, context_.exePath);
        if (!folder) continue;
        const std::string candidate = stringByAppendingPathComponent(*folder, rest);
        const FoundBy foundBy{HowFound::Rpath, rpath};
        if (isSystemLibraryName(candidate)) {
          // As the loader does: a system library comes from the system, found or not here;
          // but a name the system does not have there leads on to the next rpath.
          if (tried_.count(candidate)) continue;
          if (context_.systemRoot || isSwiftRuntimeLibraryName(candidate)) {
            if (systemName(candidate, foundBy)) return true;
            continue;
          }
          bool isExecutable = false;
          if (auto found = lookUp(candidate, isExecutable))
            return take(*found, isExecutable, LibraryKind::File, foundBy);
          continue;
        }
        // A folder that is not there holds nothing: said as tried, without a look inside.
        if (!isFolder(*folder)) {
          if (tried_.insert(candidate).second) noteTried(candidate);
          continue;
        }
        bool isExecutable = false;
        if (auto found = lookUp(candidate, isExecutable)) return take(*found, isExecutable, LibraryKind::File, foundBy);
      }
    }
    return false;
  }

  const std::string& name_;
  const ResolutionContext& context_;
  Resolution result_;
  std::set<std::string> tried_;
  bool stop_ = false;
};

}  // namespace

std::optional<std::string> expandedRpath(const std::string& rpath, const std::string& holderKey,
                                         const std::optional<std::string>& exePath) {
  const std::pair<std::string, std::optional<std::string>> bases[] = {{"@loader_path", holderKey},
                                                                      {"@executable_path", exePath}};
  for (const auto& [prefix, base] : bases) {
    if (!rpath.starts_with(prefix)) continue;
    if (!base) return std::nullopt;
    const std::string folder = stringByDeletingLastPathComponent(*base);
    if (rpath.size() == prefix.size()) return folder;
    if (rpath[prefix.size()] != '/') return std::nullopt;
    return stringByAppendingPathComponent(folder, rpath.substr(prefix.size() + 1));
  }
  if (isAbsolutePath(rpath)) return rpath;
  return std::nullopt;
}

std::vector<std::string> resolutionNotes(const WalkedLibrary& library, const ShownName& shownAs) {
  const auto shown = [&shownAs](const std::string& text) { return shownBy(shownAs, text); };
  std::vector<std::string> notes;
  if (library.foundBy) {
    std::string note = "found by " + shown(foundByText(*library.foundBy));
    if (const std::string resolved = shown(library.resolvedPath()); resolved != shown(library.installName()))
      note += " at " + resolved;
    notes.push_back(std::move(note));
  }
  if (!library.triedPaths.empty()) {
    std::string note = "tried: ";
    for (std::size_t i = 0; i < library.triedPaths.size(); ++i)
      note += (i > 0 ? ", " : "") + shown(library.triedPaths[i]);
    notes.push_back(std::move(note));
  }
  return notes;
}

Resolution resolveLibraryName(const std::string& name, const ResolutionContext& context) {
  return Resolver(name, context).run();
}

}  // namespace obrelle
