#include "analysis/InstallNames.h"

#include <map>

#include "analysis/Loader.h"
#include "foundation/FileManager.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

const std::string kExecutablePrefix = "@executable_path";
const std::string kLoaderPrefix = "@loader_path";

}  // namespace

std::optional<std::string> pathPrefixSubstitution(const std::string& path, const std::string& prefix,
                                                  const std::optional<std::string>& basePath) {
  if (!path.starts_with(prefix)) return path;
  if (!basePath) return std::nullopt;
  // The prefix and the one character after it (normally "/") go; "@loader_path/" with
  // nothing after it names the folder itself. A bare prefix has no such character and
  // resolves to nothing, like a missing base.
  if (path.size() < prefix.size() + 1) return std::nullopt;
  return stringByAppendingPathComponent(stringByDeletingLastPathComponent(*basePath), path.substr(prefix.size() + 1));
}

std::optional<std::string> interpretedDylibPath(InfoDictionary& record, const std::string& installName,
                                                const InfoValue* loader, const std::optional<std::string>& exePath) {
  const auto fromExecutable = pathPrefixSubstitution(installName, kExecutablePrefix, exePath);
  if (!fromExecutable) addFinding(record, Severity::Error, code::kPrefixUndetermined, "@executable_path can not be determined");
  if (installName.starts_with(kExecutablePrefix)) return fromExecutable;

  std::optional<std::string> loaderPath;
  if (loader != nullptr) {
    if (const InfoArrayRef loaders = loader->array(); loaders && !loaders->empty()) {
      if (const std::string* last = loaders->at(loaders->size() - 1).string()) loaderPath = *last;
    } else if (const std::string* single = loader->string()) {
      loaderPath = *single;
    }
  }
  const auto fromLoader = pathPrefixSubstitution(installName, kLoaderPrefix, loaderPath);
  if (!fromLoader) addFinding(record, Severity::Error, code::kPrefixUndetermined, "@loader_path can not be determined");
  return fromLoader;
}

namespace {

struct CanonicalPath {
  std::optional<std::string> path;
  bool isExecutable = false;
};

// The answers given during the walk on this thread, when one is under way.
thread_local std::map<std::string, CanonicalPath, std::less<>>* tCanonicalPaths = nullptr;

}  // namespace

Loader::CanonicalPathMemory::CanonicalPathMemory() : outer_(tCanonicalPaths != nullptr) {
  if (!outer_) tCanonicalPaths = new std::map<std::string, CanonicalPath, std::less<>>();
}

Loader::CanonicalPathMemory::~CanonicalPathMemory() {
  if (outer_) return;
  delete tCanonicalPaths;
  tCanonicalPaths = nullptr;
}

std::optional<std::string> Loader::canonicalPathForPath(const std::optional<std::string>& path, bool* isExecutable) {
  if (isExecutable != nullptr) *isExecutable = false;
  if (!path || !isAbsolutePath(*path)) return std::nullopt;
  if (tCanonicalPaths != nullptr)
    if (const auto known = tCanonicalPaths->find(*path); known != tCanonicalPaths->end()) {
      if (isExecutable != nullptr) *isExecutable = known->second.isExecutable;
      return known->second.path;
    }
  FileManager& files = FileManager::defaultManager();
  bool executable = false;
  std::optional<std::string> canonical =
      files.absolutePathWithoutAnyRelativeComponents(files.executablePathForPath(path, &executable));
  if (isExecutable != nullptr) *isExecutable = executable;
  if (tCanonicalPaths != nullptr) tCanonicalPaths->emplace(*path, CanonicalPath{canonical, executable});
  return canonical;
}

}  // namespace obrelle
