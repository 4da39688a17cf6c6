// obrelle-report: the inspection of the main window, for terminals and CI.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/CanonicalPath.h"
#include "analysis/FolderScan.h"
#include "analysis/ProgramInspection.h"
#include "analysis/Walk.h"
#include "analysis/XcrunSdk.h"
#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/PathString.h"
#include "foundation/ProcessInfo.h"
#include "inspection/OTool.h"
#include "report/ExplainReport.h"
#include "report/ReportOptions.h"
#include "report/TextReport.h"
#include "report/TreeReport.h"

namespace {

using namespace obrelle;
using namespace obrelle::report;

int fail(const std::string& message) {
  std::fprintf(stderr, "obrelle-report: %s\n", message.c_str());
  return 2;
}

// A run that cannot go on; main says why and exits with status 2.
class RunFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The PATHs, then the Mach-O files of each --recursive folder, as absolute paths.
std::vector<std::string> pathsToInspect(const ReportOptions& options, const std::string& workingFolder) {
  std::vector<std::string> paths;
  for (const std::string& p : options.paths) paths.push_back(absolutePathInFolder(p, workingFolder));
  for (const std::string& folder : options.folders) {
    FolderScan scan;
    try {
      scan = machOFilesInFolder(absolutePathInFolder(folder, workingFolder));
    } catch (const PlatformException&) {
      throw RunFailure("no folder at " + displayText(folder) + " for --recursive");
    }
    const FolderScanLimits limits;
    if (scan.stoppedAtCount)
      std::fprintf(stderr, "obrelle-report: only the first %zu Mach-O files under %s are inspected\n", limits.maxFiles,
                   displayText(folder).c_str());
    if (scan.stoppedAtDepth)
      std::fprintf(stderr, "obrelle-report: folders more than %zu deep under %s are left out\n", limits.maxDepth,
                   displayText(folder).c_str());
    paths.insert(paths.end(), scan.paths.begin(), scan.paths.end());
  }
  if (paths.empty()) throw RunFailure("no Mach-O file under " + displayText(options.folders.front()));
  return paths;
}

WalkSettings walkSettingsFor(const ReportOptions& options, const std::string& workingFolder) {
  WalkSettings settings;
  settings.architecture = options.architecture;
  settings.jobs = options.jobs;
  std::optional<std::string> systemRoot = options.systemRoot;
  if (const char* fromEnvironment = std::getenv("OBRELLE_SDK"); !systemRoot && fromEnvironment && *fromEnvironment)
    systemRoot = fromEnvironment;
  if (systemRoot) {
    settings.systemRoot = absolutePathInFolder(*systemRoot, workingFolder);
    bool isFolder = false;
    if (!FileManager::defaultManager().fileExistsAtPath(*settings.systemRoot, &isFolder) || !isFolder)
      throw RunFailure("no folder at " + displayText(*systemRoot) + " for the system root");
  } else if (!options.noSdk) {
    // On a Mac the SDK is the system root when none was given; said first, as it was not asked for.
    settings.systemRoot = sdkFromXcrun();
    if (settings.systemRoot && !options.json)
      std::printf("system root: %s (from xcrun --show-sdk-path)\n", displayText(*settings.systemRoot).c_str());
  }
  return settings;
}

std::string reportText(const ReportOptions& options, const InfoDictionary& deepInfo,
                       const std::vector<std::string>& paths) {
  if (options.json) return jsonReport(deepInfo);
  if (!options.tree) return textReport(deepInfo);
  // The walk keys each file by its canonical path; one that is not there is kept under
  // the path itself.
  std::vector<std::string> roots;
  for (const std::string& path : paths) roots.push_back(canonicalPathForPath(path).value_or(path));
  return treeReport(deepInfo, roots, colourForOutput(STDOUT_FILENO));
}

int exitStatusFor(FailOn failOn, const FindingCounts& counts) {
  switch (failOn) {
    case FailOn::Never:
      return 0;
    case FailOn::Warning:
      return counts.errors + counts.warnings > 0 ? 1 : 0;
    case FailOn::Error:
      return counts.errors > 0 ? 1 : 0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = parseReportOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "obrelle-report: %s\n%s", parsed.error.c_str(), kUsage);
    return 2;
  }
  const ReportOptions& options = *parsed.options;
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(kVersionLine, stdout);
    return 0;
  }
  if (options.explain) {
    const auto text = explainText(*options.explain);
    if (!text) return fail("unknown code '" + displayText(*options.explain) + "': --explain all lists every code");
    std::fputs(text->c_str(), stdout);
    return 0;
  }

  OTool::setTimeLimit(options.toolTimeout);
  std::vector<std::string> paths;
  InfoDictionaryRef deepInfo;
  try {
    const std::string workingFolder = currentWorkingFolder();
    paths = pathsToInspect(options, workingFolder);
    deepInfo = inspectProgram(paths, walkSettingsFor(options, workingFolder));
  } catch (const PlatformException& e) {
    return fail(e.reason());
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  const std::string out = reportText(options, *deepInfo, paths);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // A report that never reached its reader must not pass a CI step as clean.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return fail(std::string("could not write the report: ") + std::strerror(errno));
  return exitStatusFor(options.failOn, countFindings(*deepInfo));
}
