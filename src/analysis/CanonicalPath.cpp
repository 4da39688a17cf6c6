#include "analysis/CanonicalPath.h"

#include <map>

#include "foundation/FileManager.h"
#include "foundation/PathString.h"

namespace obrelle {

namespace {

struct CanonicalPath {
  std::optional<std::string> path;
  bool isExecutable = false;
};

// The answers given during the walk on this thread, when one is under way.
thread_local std::map<std::string, CanonicalPath, std::less<>>* tCanonicalPaths = nullptr;

}  // namespace

CanonicalPathMemory::CanonicalPathMemory() : outer_(tCanonicalPaths != nullptr) {
  if (!outer_) tCanonicalPaths = new std::map<std::string, CanonicalPath, std::less<>>();
}

CanonicalPathMemory::~CanonicalPathMemory() {
  if (outer_) return;
  delete tCanonicalPaths;
  tCanonicalPaths = nullptr;
}

std::optional<std::string> canonicalPathForPath(const std::optional<std::string>& path, bool* isExecutable) {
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
