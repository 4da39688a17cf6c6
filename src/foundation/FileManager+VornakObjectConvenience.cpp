// The path operations built on the file manager: removing "." and "..", resolving symbolic
// links, and finding the file that holds a bundle's code.
#include <map>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/PathString.h"
#include "foundation/PropertyList.h"

namespace obrelle {

std::optional<std::string> FileManager::absolutePathWithoutAnyRelativeComponents(
    const std::optional<std::string>& givenPath) const {
  if (!givenPath) return std::nullopt;
  const std::string& path = *givenPath;
  OBRELLE_PARAMETER_ASSERT(path.starts_with("/"));
  return pathWithoutRedundantComponents(path);
}

namespace {

// The links read on this thread while a SymbolicLinkMemory lives, by path; none for a path
// that is no link.
thread_local std::map<std::string, std::optional<std::string>, std::less<>>* tLinks = nullptr;

}  // namespace

SymbolicLinkMemory::SymbolicLinkMemory() : outer_(tLinks != nullptr) {
  if (!outer_) tLinks = new std::map<std::string, std::optional<std::string>, std::less<>>();
}

SymbolicLinkMemory::~SymbolicLinkMemory() {
  if (outer_) return;
  delete tLinks;
  tLinks = nullptr;
}

std::optional<std::string> FileManager::linkContentRemembered(const std::string& path) const {
  if (tLinks == nullptr) return pathContentOfSymbolicLinkAtPath(path);
  if (const auto known = tLinks->find(path); known != tLinks->end()) return known->second;
  return tLinks->emplace(path, pathContentOfSymbolicLinkAtPath(path)).first->second;
}

std::optional<std::string> FileManager::pathWithoutAnySymbolicLinkComponents(
    const std::optional<std::string>& path) const {
  if (!path || path->empty()) return path;

  std::string current = *path;
  int linksFollowed = 0;
  // Each pass looks for the first link among the prefixes, shortest first, and rewrites the
  // path through it; the rewritten path is examined again from its first component.
  for (;;) {
    const std::vector<std::string> components = pathComponents(current);
    bool rewritten = false;
    for (std::size_t i = 1; i <= components.size() && !rewritten; ++i) {
      const std::vector<std::string> prefixComponents(components.begin(),
                                                      components.begin() + static_cast<std::ptrdiff_t>(i));
      const std::string prefix = pathWithComponents(prefixComponents);
      // The folders are what many paths share; the whole path is asked about once.
      std::optional<std::string> target =
          i < components.size() ? linkContentRemembered(prefix) : pathContentOfSymbolicLinkAtPath(prefix);
      if (!target) continue;
      if (!isAbsolutePath(*target))
        target = stringByAppendingPathComponent(stringByDeletingLastPathComponent(prefix), *target);
      // A link that names itself would rewrite the path into itself for ever.
      if (*target == prefix) continue;
      if (++linksFollowed > kMaxSymbolicLinksFollowed) return std::nullopt;

      std::vector<std::string> rewrittenComponents = pathComponents(*target);
      rewrittenComponents.insert(rewrittenComponents.end(), components.begin() + static_cast<std::ptrdiff_t>(i),
                                 components.end());
      current = pathWithComponents(rewrittenComponents);
      rewritten = true;
    }
    if (!rewritten) return current;
  }
}

InfoDictionaryRef FileManager::infoPlistAtPath(const std::string& folder) const {
  if (auto info = dictionaryWithContentsOfFile(stringByAppendingPathComponent(folder, "Info.plist"))) return info;
  return dictionaryWithContentsOfFile(stringByAppendingPathComponent(folder, "Info-macos.plist"));
}

std::optional<std::string> FileManager::executablePathForPath(const std::optional<std::string>& path,
                                                              bool* isExecutable) const {
  if (isExecutable) *isExecutable = false;
  std::optional<std::string> candidate = path;
  for (int foldersEntered = 0; candidate; ++foldersEntered) {
    const std::optional<std::string> resolved = pathWithoutAnySymbolicLinkComponents(candidate);
    if (!resolved) return std::nullopt;  // too many links: a cycle
    bool isFolder = false;
    if (!fileExistsAtPath(*resolved, &isFolder)) return std::nullopt;
    if (!isFolder) {
      if (isExecutable) *isExecutable = isExecutableFileAtPath(*resolved);
      return resolved;
    }
    if (foldersEntered == kMaxFolderDescent) return std::nullopt;

    std::string executableName = stringByDeletingPathExtension(lastPathComponent(*resolved));
    const std::string contents = stringByAppendingPathComponent(*resolved, "Contents");
    if (const InfoDictionaryRef info = infoPlistAtPath(contents)) {
      // Only a string can name a file. Any other kind of value is treated as no value at
      // all, so the bundle is looked into as one without the key, rather than turning a
      // number's or an array's text into a file name nobody wrote.
      if (const std::string* named = info->stringForKey("CFBundleExecutable")) executableName = *named;
      candidate = stringByAppendingPathComponent(stringByAppendingPathComponent(contents, "MacOS"), executableName);
    } else {
      candidate = stringByAppendingPathComponent(*resolved, executableName);
    }
  }
  return std::nullopt;
}

}  // namespace obrelle
