#include "analysis/FolderPrograms.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "analysis/CanonicalPath.h"
#include "analysis/ProgramInspection.h"

namespace obrelle {

namespace fs = std::filesystem;

bool isBundleMainExecutable(const std::string& path) {
  const fs::path file(path);
  const fs::path macos = file.parent_path();
  const fs::path contents = macos.parent_path();
  const fs::path bundle = contents.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return false;
  const std::string ext = bundle.extension().string();
  return !ext.empty() && ext != ".framework" && file.filename() == bundle.stem();
}

std::vector<std::string> programsAmong(const std::vector<std::string>& paths, const WalkSettings& settings,
                                       const FolderProgress& progress) {
  const CanonicalPathMemory oneLookAtEachPath;
  // Canonical path of each file found, and its place in path order.
  std::map<std::string, std::size_t> placeOf;
  std::vector<std::string> keys(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    keys[i] = canonicalPathForPath(paths[i]).value_or(paths[i]);
    placeOf.emplace(keys[i], i);
  }
  // Bundles' main executables first: an application's walk reaches most of its folder, and
  // a library walked before its loader costs a walk that is thrown away.
  std::vector<std::size_t> order(paths.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return isBundleMainExecutable(paths[i]); });

  WalkSettings walkOnly = settings;
  walkOnly.checkSymbols = false;
  walkOnly.listSymbols = false;
  walkOnly.checkSignatures = false;
  walkOnly.checkNotarization = false;
  walkOnly.symbolReadAhead = nullptr;
  walkOnly.progress = nullptr;

  std::vector<bool> reached(paths.size(), false);  // by some walk, its own included
  std::vector<bool> loaded(paths.size(), false);   // by another file's walk
  std::vector<std::size_t> walked;
  std::size_t reachedCount = 0;
  for (const std::size_t i : order) {
    const bool bundle = isBundleMainExecutable(paths[i]);
    if (reached[i] && !bundle) continue;
    walked.push_back(i);
    if (!reached[i]) ++reachedCount;
    reached[i] = true;
    try {
      WalkSettings one = walkOnly;
      // The architecture the program's own first walk takes, so that it finds these records.
      if (!one.architecture) {
        const std::vector<std::string> architectures = architecturesOfObjectFile(paths[i]);
        if (!architectures.empty()) one.architecture = architectures.front();
      }
      for (const auto& [key, file] : walkLibrariesOfFile(paths[i], one)) {
        const auto found = placeOf.find(key);
        if (found == placeOf.end() || found->second == i) continue;
        loaded[found->second] = true;
        if (!reached[found->second]) {
          reached[found->second] = true;
          ++reachedCount;
        }
      }
    } catch (const WalkCancelled&) {
      throw;
    } catch (const std::exception&) {
      // Its own inspection says why.
    }
    if (progress) progress(reachedCount, paths.size(), paths[i]);
  }
  std::vector<std::string> programs;
  std::sort(walked.begin(), walked.end());
  for (const std::size_t i : walked)
    if (!loaded[i] || isBundleMainExecutable(paths[i])) programs.push_back(paths[i]);
  return programs;
}

}  // namespace obrelle
