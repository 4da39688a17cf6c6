// The walk and the analysis once for each architecture of the main executable.
#include "analysis/ProgramInspection.h"

#include <algorithm>

#include "analysis/ArchitectureMerge.h"
#include "analysis/CanonicalPath.h"
#include "analysis/FileDatabase.h"
#include "analysis/PackageFindings.h"
#include "analysis/SymbolReadAhead.h"
#include "analysis/WalkAnalysis.h"
#include "foundation/FileManager.h"
#include "foundation/Records.h"
#include "foundation/Task.h"
#include "inspection/OTool.h"

namespace obrelle {

namespace {

// A header that names one architecture twice still makes one process of it.
std::vector<std::string> withoutRepeats(const std::vector<std::string>& names) {
  std::vector<std::string> unique;
  for (const std::string& name : names)
    if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(name);
  return unique;
}

}  // namespace

std::vector<std::string> architecturesOfObjectFile(const std::string& path) {
  const auto file = canonicalPathForPath(path);
  if (!file) return {};
  // A walk that met the file noted them: over a folder of hundreds of programs, a main
  // executable that an earlier program loaded is not listed again.
  if (const ConstFileRecordRef cached = FileDatabase::sharedInstance().anyInfoForPath(*file))
    if (cached->architectures) return withoutRepeats(*cached->architectures);
  // A display tool given a FIFO or a device could wait on it until its time limit.
  if (!mayBeReadAsFile(FileManager::defaultManager().attributesOfFileAtPath(*file, false))) return {};
  std::vector<std::string> names;
  try {
    names = OTool::universalArchitecturesOfObjectFile(*file);
    if (names.empty()) {
      if (const std::optional<MachHeader> header = OTool::machoHeaderOfObjectFile(*file))
        if (auto own = OTool::architectureOfHeader(*header)) names.push_back(*own);
    }
  } catch (const IncompleteListing&) {
    return {};  // the walk meets the same listing and says so on the file's record
  }
  return withoutRepeats(names);
}

WalkResult inspectProgram(const std::vector<std::string>& paths, const WalkSettings& settings) {
  const CanonicalPathMemory oneLookAtEachPath;
  std::vector<std::string> architectures;
  if (settings.architecture) {
    architectures = {*settings.architecture};
  } else if (!paths.empty()) {
    // The look at the main executable is part of the walk: cancelling it ends this run too.
    const Task::CancellationScope toolRuns(settings.cancelled);
    try {
      architectures = architecturesOfObjectFile(paths.front());
    } catch (const TaskCancelled&) {
      throw WalkCancelled();
    }
  }
  const std::optional<std::string> exePath = paths.empty() ? std::nullopt : std::optional(paths.front());

  auto walk = [&](const std::optional<std::string>& architecture) {
    WalkSettings one = settings;
    one.architecture = architecture;
    SymbolReadAhead symbolsReadAhead;
    if (!one.symbolReadAhead) one.symbolReadAhead = &symbolsReadAhead;
    WalkResult files = walkLibraries(paths, one);
    analyseWalk(files, exePath, one);
    return files;
  };
  WalkResult result;
  if (architectures.size() <= 1) {
    result = walk(architectures.empty() ? std::nullopt : std::optional(architectures.front()));
  } else {
    std::vector<WalkResult> results;
    for (const std::string& architecture : architectures) results.push_back(walk(architecture));
    result = mergedArchitectureResults(std::move(results), architectures);
  }
  // What a package promises is of each file whole, every slice at once.
  if (settings.packageRequirements) addPackageFindings(result, *settings.packageRequirements);
  return result;
}

}  // namespace obrelle
