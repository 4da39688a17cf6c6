// obrelle-report: the inspection of the main window, for terminals and CI.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "analysis/FolderScan.h"
#include "analysis/CanonicalPath.h"
#include "analysis/Walk.h"
#include "analysis/ProgramInspection.h"
#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/PathString.h"
#include "foundation/ProcessInfo.h"
#include "inspection/OTool.h"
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

  OTool::setTimeLimit(options.toolTimeout);

  std::vector<std::string> paths;
  const std::string workingFolder = currentWorkingFolder();
  for (const std::string& p : options.paths) paths.push_back(absolutePathInFolder(p, workingFolder));
  for (const std::string& folder : options.folders) {
    FolderScan scan;
    try {
      scan = machOFilesInFolder(absolutePathInFolder(folder, workingFolder));
    } catch (const PlatformException&) {
      return fail("no folder at " + displayText(folder) + " for --recursive");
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
  if (paths.empty()) return fail("no Mach-O file under " + displayText(options.folders.front()));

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
      return fail("no folder at " + displayText(*systemRoot) + " for the system root");
  }

  InfoDictionaryRef deepInfo;
  try {
    deepInfo = inspectProgram(paths, settings);
  } catch (const PlatformException& e) {
    return fail(e.reason());
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  std::string out;
  if (options.json) {
    out = jsonReport(*deepInfo);
  } else if (options.tree) {
    // The walk keys each file by its canonical path; one that is not there is kept under
    // the path itself.
    std::vector<std::string> roots;
    for (const std::string& path : paths) roots.push_back(canonicalPathForPath(path).value_or(path));
    out = treeReport(*deepInfo, roots, colourForOutput(STDOUT_FILENO));
  } else {
    out = textReport(*deepInfo);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // A report that never reached its reader must not pass a CI step as clean.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return fail(std::string("could not write the report: ") + std::strerror(errno));

  const FindingCounts counts = countFindings(*deepInfo);
  switch (options.failOn) {
    case FailOn::Never:
      return 0;
    case FailOn::Warning:
      return counts.errors + counts.warnings > 0 ? 1 : 0;
    case FailOn::Error:
      return counts.errors > 0 ? 1 : 0;
  }
  return 0;
}
