// obrelle-report: the inspection of the main window, for terminals and CI.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "analysis/Loader.h"
#include "inspection/OTool.h"
#include "foundation/PathString.h"
#include "report/ReportOptions.h"
#include "report/TextReport.h"

namespace {

using namespace obrelle;
using namespace obrelle::report;

// Dropped files are always absolute; a path typed relative to the shell's folder means that.
std::string absolute(const std::string& path) {
  if (isAbsolutePath(path)) return path;
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  return stringByAppendingPathComponent(buffer.data(), path);
}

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
  for (const std::string& p : options.paths) paths.push_back(absolute(p));

  InfoDictionaryRef deepInfo;
  try {
    deepInfo = Loader::deepSharedLibraryInfoOfObjectFiles(paths);
    Loader::analyzeDeepSharedLibraryInfo(*deepInfo, paths.front());
  } catch (const PlatformException& e) {
    return fail(e.reason());
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  const std::string out = options.json ? jsonReport(*deepInfo) : textReport(*deepInfo);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // A report that never reached its reader must not pass a CI step as clean.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail(std::string("could not write the report: ") + std::strerror(errno));

  const FindingCounts counts = countFindings(*deepInfo);
  switch (options.failOn) {
    case FailOn::Never: return 0;
    case FailOn::Warning: return counts.anyError || counts.anyWarning ? 1 : 0;
    case FailOn::Error: return counts.anyError ? 1 : 0;
  }
  return 0;
}
