// obrelle-report: the inspection of the main window, for terminals and CI.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/CanonicalPath.h"
#include "analysis/FolderPrograms.h"
#include "analysis/FolderScan.h"
#include "analysis/PackageRequirements.h"
#include "analysis/ProgramInspection.h"
#include "analysis/SignatureMemory.h"
#include "analysis/SymbolMemory.h"
#include "analysis/SystemLibraries.h"
#include "analysis/TemporaryFolders.h"
#include "analysis/Walk.h"
#include "analysis/XcrunSdk.h"
#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "foundation/PathString.h"
#include "foundation/ProcessInfo.h"
#include "foundation/TerminationSignals.h"
#include "inspection/OTool.h"
#include "report/ArchiveInputs.h"
#include "report/AtomicFile.h"
#include "report/Baseline.h"
#include "report/CodeClimateReport.h"
#include "report/ExplainReport.h"
#include "report/FindingList.h"
#include "report/GithubReport.h"
#include "report/ProgramsReport.h"
#include "report/ReportIgnores.h"
#include "report/ReportOptions.h"
#include "report/RunProgress.h"
#include "report/SarifReport.h"
#include "report/ShownProgram.h"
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

// The folder that holds path, for the progress line.
std::string parentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The programs under folder (analysis/FolderPrograms.h), which messages name as shownAs.
std::vector<std::string> programsUnder(const std::string& folder, const std::string& shownAs,
                                       const WalkSettings& settings, RunProgress& progress) {
  const FolderScan scan = machOFilesInFolder(folder);
  const FolderScanLimits limits;
  const std::vector<std::string> programs =
      programsAmong(scan.paths, settings, [&progress](std::size_t reached, std::size_t found, const std::string& path) {
        progress.update(reached, found, parentFolder(path));
      });
  progress.clear();
  if (scan.stoppedAtCount)
    std::fprintf(stderr, "obrelle-report: only the first %zu Mach-O files under %s are inspected\n", limits.maxFiles,
                 displayText(shownAs).c_str());
  if (scan.stoppedAtDepth)
    std::fprintf(stderr, "obrelle-report: folders more than %zu deep under %s are left out\n", limits.maxDepth,
                 displayText(shownAs).c_str());
  return programs;
}

// The PATHs (an archive: the programs in it, as a folder's), then the programs of each
// --recursive folder, as absolute paths; and what the packages in the archives and folders
// promise of their files, into packages.
std::vector<std::string> pathsToInspect(const ReportOptions& options, const std::string& workingFolder,
                                        const WalkSettings& settings, RunProgress& progress, ArchiveInputs& archives,
                                        PackageRequirements& packages) {
  std::vector<std::string> paths;
  auto add = [&paths](const std::vector<std::string>& more) { paths.insert(paths.end(), more.begin(), more.end()); };
  const auto notice = [](const std::string& message) {
    std::fprintf(stderr, "obrelle-report: %s\n", displayText(message).c_str());
  };
  for (const std::string& p : options.paths) {
    const std::string path = absolutePathInFolder(p, workingFolder);
    if (const std::optional<std::string> unpacked = archives.unpack(path, p, notice)) {
      add(programsUnder(*unpacked, p, settings, progress));
      // A wheel's name holds its tags too, for one without a WHEEL file.
      packages.add(packageRequirementsUnder(*unpacked, lastPathComponent(p)));
    } else {
      paths.push_back(path);
    }
  }
  for (const std::string& folder : options.folders) {
    const std::string path = absolutePathInFolder(folder, workingFolder);
    try {
      add(programsUnder(path, folder, settings, progress));
    } catch (const PlatformException&) {
      throw RunFailure("no folder at " + displayText(folder) + " for --recursive");
    }
    packages.add(packageRequirementsUnder(path));
  }
  for (const std::string& unreadable : packages.unreadable) notice(archives.shownAs(unreadable));
  if (paths.empty() && !options.folders.empty())
    throw RunFailure("no Mach-O file under " + displayText(options.folders.front()));
  if (paths.empty()) throw RunFailure("no Mach-O file in " + displayText(options.paths.front()));
  return paths;
}

WalkSettings walkSettingsFor(const ReportOptions& options, const std::string& workingFolder) {
  WalkSettings settings;
  settings.architecture = options.architecture;
  settings.jobs = options.jobs;
  settings.checkSymbols = !options.noSymbolCheck;
  settings.checkSignatures = !options.noSignatureCheck;
  settings.checkNotarization = options.notarization;
  settings.listSymbols = options.symbols && !options.noSymbolCheck;
  std::optional<std::string> systemRoot = options.systemRoot;
  if (const char* fromEnvironment = std::getenv("OBRELLE_SDK"); !systemRoot && fromEnvironment && *fromEnvironment)
    systemRoot = fromEnvironment;
  if (systemRoot) {
    settings.systemRoot = absolutePathInFolder(*systemRoot, workingFolder);
    if (const std::optional<std::string> refusal = systemRootRefusal(*settings.systemRoot)) throw RunFailure(*refusal);
  } else if (!options.noSdk) {
    // On a Mac the SDK is the system root when none was given; said first, as it was not asked for.
    settings.systemRoot = sdkFromXcrun();
    const bool textOnStdout = !options.json && (options.format == FindingsFormat::None || options.output);
    if (settings.systemRoot && textOnStdout)
      std::printf("system root: %s (from xcrun --show-sdk-path)\n", displayText(*settings.systemRoot).c_str());
  }
  return settings;
}

// What is walked, program by program: every path together under --together, else each on its
// own, a file named twice (as a PATH and again by --recursive) once.
std::vector<std::vector<std::string>> programsOf(const std::vector<std::string>& paths, bool together) {
  if (together) return {paths};
  std::vector<std::vector<std::string>> programs;
  std::set<std::string> seen;
  for (const std::string& path : paths)
    if (seen.insert(canonicalPathForPath(path).value_or(path)).second) programs.push_back({path});
  return programs;
}

// Writes text to stdout; a failure shows in ferror(stdout), which main looks at at the end.
void write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Where the report goes: stdout, or the --output file, which takes its name only at the end.
struct ReportSink {
  AtomicFile* file = nullptr;
  void operator()(std::string_view text) const {
    if (file)
      file->write(text);
    else
      write(text);
  }
};

// What the run reads and writes beside the walk: the baseline and the findings kept for the
// renderings that come at the end.
struct RunExtras {
  const Baseline* baseline = nullptr;
  bool collect = false;  // --format or --write-baseline: every finding is kept
  FindingCollection findings;
};

struct RunOutcome {
  bool anyReported = false;
  bool anyFailed = false;
  std::size_t programsReported = 0;
  FindingCounts totals;
};

// Each program inspected in turn and its section of the report written at once, so a run over
// a folder of hundreds of files shows its progress and holds one program's result at a time.
// One that cannot be inspected (the tool cannot be started, or printed a listing that cannot
// be read) is said on stderr, named when there are several, and left out: the others are
// complete and true, and a user who asked for a folder wants them rather than nothing; the
// run still ends with status 2, so no CI step passes on a report that lacks a program.
// The findings formats need every program's findings, each once, and are written at the end.
RunOutcome inspectAndReport(const std::vector<std::vector<std::string>>& programs, const WalkSettings& settings,
                            const std::vector<IgnoreRule>& ignores, const ReportOptions& options,
                            const ReportSink& sink, RunExtras& extras, RunProgress& progress,
                            const ArchiveInputs& archives) {
  // One memory for the run: every program's walk meets the same libraries again, and the
  // run takes the file system as it was when it began.
  const CanonicalPathMemory oneLookAtEachPath;
  SignatureMemory oneCheckOfEachSignature;
  SymbolMemory oneReadOfEachFilesSymbols;
  const Rendering rendering = options.json ? Rendering::Json : options.tree ? Rendering::Tree : Rendering::Text;
  const bool sections = options.format == FindingsFormat::None;
  ProgramsReport report(rendering, programs.size() > 1, !options.output && colourForOutput(STDOUT_FILENO));
  if (extras.baseline) report.countBaseline();
  RunOutcome outcome;
  for (const std::vector<std::string>& paths : programs) {
    std::string failure;
    try {
      WalkSettings shown = settings;
      // Kept only where another program may meet the same files again.
      if (programs.size() > 1) {
        shown.signatureMemory = &oneCheckOfEachSignature;
        shown.symbolMemory = &oneReadOfEachFilesSymbols;
      }
      const std::string folder = parentFolder(paths.front());
      shown.progress = [&progress, &folder](std::size_t done, std::size_t waiting) {
        progress.update(done, done + waiting, folder);
      };
      // Files unpacked from an archive go by the archive's name from here on, for the
      // renderings, the ignore rules and the baseline alike.
      const ShownProgram shownFiles(inspectProgram(paths, shown), archives, ignores, extras.baseline);
      // The report on the same terminal must not be drawn over.
      if (isatty(STDOUT_FILENO)) progress.clear();
      std::vector<std::string> shownPaths;
      for (const std::string& path : paths) shownPaths.push_back(archives.shownAs(path));
      FindingCounts counts;
      if (sections) counts = report.add({shownPaths, &shownFiles.walk()}, sink);
      if (extras.collect) extras.findings.add(shownFiles.walk());
      if (!sections) counts = findingCountsOf(shownFiles.walk().files());
      outcome.totals += counts;
      ++outcome.programsReported;
      outcome.anyReported = true;
      continue;
    } catch (const PlatformException& e) {
      failure = e.reason();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    progress.clear();
    outcome.anyFailed = true;
    if (programs.size() > 1) failure = displayText(archives.shownAs(paths.front())) + ": " + failure;
    std::fprintf(stderr, "obrelle-report: %s\n", failure.c_str());
  }
  progress.clear();
  if (sections) sink(report.finish());
  return outcome;
}

// The findings format's whole text, of every program at once.
std::string findingsReport(const ReportOptions& options, const RunExtras& extras, const std::string& workingFolder) {
  switch (options.format) {
    case FindingsFormat::Sarif:
      return sarifReport(extras.findings.findings(), workingFolder, extras.baseline != nullptr);
    case FindingsFormat::Github:
      return githubReport(extras.findings.findings(), workingFolder);
    case FindingsFormat::CodeClimate:
      return codeClimateReport(extras.findings.findings(), workingFolder);
    case FindingsFormat::None:
      break;
  }
  return {};
}

// The line of counts that stdout keeps when the report goes to a file.
std::string summaryLine(const RunOutcome& outcome, std::size_t programs) {
  if (programs < 2) return countsLine(outcome.totals);
  return std::to_string(outcome.programsReported) + (outcome.programsReported == 1 ? " program, " : " programs, ") +
         countsLine(outcome.totals);
}

// Opens file's temporary beside it; the reason it cannot, for main to say.
std::optional<std::string> opened(AtomicFile& file, const char* option) {
  std::string why;
  if (file.open(why)) return std::nullopt;
  return std::string("cannot write ") + option + " " + displayText(file.path()) + ": " + why;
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

  // An interrupted run leaves no unpacked archive behind. The signals are taken by a thread of
  // their own, so this comes before any other thread starts.
  endOnTerminationSignals(&TemporaryFolders::removeAllBeforeExit);
  OTool::setTimeLimit(options.toolTimeout);
  // One memory for the whole run: the look for a folder's programs walks the libraries that
  // the programs' walks meet again.
  const CanonicalPathMemory oneLookAtEachPath;
  RunProgress progress(!options.quiet && isatty(STDERR_FILENO));
  std::vector<std::vector<std::string>> programs;
  WalkSettings settings;
  IgnoreRules ignores;
  std::string workingFolder;
  std::optional<Baseline> baseline;
  std::unique_ptr<AtomicFile> output, baselineOut;
  ArchiveInputs archives;  // the archives' unpacked folders, removed when the run ends
  try {
    workingFolder = currentWorkingFolder();
    // A rule that was meant and cannot be read would let its findings fail the run.
    ignores = ignoreRulesFor(options, workingFolder);
    if (!ignores.errors.empty()) return fail(componentsJoinedByString(ignores.errors, "\nobrelle-report: "));
    for (const std::string& skipped : ignores.skipped) std::fprintf(stderr, "obrelle-report: %s\n", skipped.c_str());
    // So is a baseline: read as empty, it would make every old finding new.
    if (options.baseline) {
      BaselineReading reading = readBaseline(absolutePathInFolder(*options.baseline, workingFolder));
      if (!reading.baseline) return fail(reading.error);
      baseline = std::move(reading.baseline);
    }
    // Before the walk, so that a file that cannot be written costs no inspection.
    if (options.output) {
      output = std::make_unique<AtomicFile>(absolutePathInFolder(*options.output, workingFolder));
      if (const auto why = opened(*output, "--output")) return fail(*why);
    }
    if (options.writeBaseline) {
      baselineOut = std::make_unique<AtomicFile>(absolutePathInFolder(*options.writeBaseline, workingFolder));
      if (const auto why = opened(*baselineOut, "--write-baseline")) return fail(*why);
    }
    settings = walkSettingsFor(options, workingFolder);
    PackageRequirements packages;
    programs =
        programsOf(pathsToInspect(options, workingFolder, settings, progress, archives, packages), options.together);
    if (!packages.empty())
      settings.packageRequirements = std::make_shared<const PackageRequirements>(std::move(packages));
  } catch (const PlatformException& e) {
    return fail(e.reason());
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  RunExtras extras;
  extras.baseline = baseline ? &*baseline : nullptr;
  extras.collect = options.format != FindingsFormat::None || options.writeBaseline;
  const ReportSink sink{output.get()};
  const RunOutcome outcome =
      inspectAndReport(programs, settings, ignores.rules, options, sink, extras, progress, archives);
  if (!outcome.anyReported) return 2;
  if (options.format != FindingsFormat::None) sink(findingsReport(options, extras, workingFolder));
  std::string why;
  if (output) {
    if (!output->commit(why)) return fail("could not write " + displayText(output->path()) + ": " + why);
    write(summaryLine(outcome, programs.size()));
  }
  if (baselineOut) {
    // One that lacks a program would make its findings new next time, and hide that it failed.
    if (outcome.anyFailed) {
      std::fprintf(stderr, "obrelle-report: no baseline written, as a program could not be inspected\n");
    } else {
      baselineOut->write(baselineJson(extras.findings.findings(), baselineFolderOf(baselineOut->path())));
      if (!baselineOut->commit(why)) return fail("could not write " + displayText(baselineOut->path()) + ": " + why);
    }
  }
  // A report that never reached its reader must not pass a CI step as clean.
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    return fail(std::string("could not write the report: ") + std::strerror(errno));
  return outcome.anyFailed ? 2 : exitStatusFor(options.failOn, outcome.totals);
}
