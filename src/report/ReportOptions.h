// The command line of obrelle-report.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace obrelle::report {

enum class FailOn { Error, Warning, Never };

// --format: the findings alone, for a CI service to show; None keeps the text, the tree or
// the JSON. "--format json" and "--format text" stand for --json and the default.
enum class FindingsFormat { None, Sarif, Github, CodeClimate };

struct ReportOptions {
  bool json = false;
  bool tree = false;  // the dependency tree in place of the list of files
  FindingsFormat format = FindingsFormat::None;
  // --output: the report goes to this file, whole or not at all, and stdout gets its counts.
  std::optional<std::string> output;
  std::optional<std::string> baseline;       // --baseline: findings it holds are existing ones
  std::optional<std::string> writeBaseline;  // --write-baseline: the findings of this run
  // Every path walked as one program, the first the main executable; without it, each path
  // and each file --recursive finds is a program of its own.
  bool together = false;
  bool quiet = false;             // --quiet: no progress on stderr
  bool symbols = false;           // --symbols: every file's imports and exports in the report
  bool noSymbolCheck = false;     // --no-symbol-check
  bool noSignatureCheck = false;  // --no-signature-check
  bool notarization = false;      // --notarization: judge every file as the notary service would
  bool signatures = false;  // --signatures: still taken from scripts of the time when the check was off by default
  bool help = false;
  bool version = false;
  FailOn failOn = FailOn::Error;
  std::chrono::milliseconds toolTimeout{60'000};  // for each run of the display tool
  std::optional<std::string> systemRoot;          // --sdk; else $OBRELLE_SDK
  bool noSdk = false;                             // --no-sdk: no system root from xcrun
  std::optional<std::string> architecture;        // --arch; else every one of the main executable
  unsigned jobs = 0;                              // --jobs; 0: as many as the machine has cores
  std::optional<std::string> explain;             // --explain CODE: print its paragraph and exit
  std::vector<std::string> ignores;               // --ignore CODE or CODE:GLOB, as given
  std::vector<std::string> ignoreFiles;           // --ignore-file; else ./.obrelle-ignore when present
  std::vector<std::string> paths;
  std::vector<std::string> folders;  // --recursive: their Mach-O files follow the paths
};

// The options, or the text of a usage error.
struct ParsedOptions {
  std::optional<ReportOptions> options;
  std::string error;
};

ParsedOptions parseReportOptions(const std::vector<std::string>& arguments);

extern const char* const kUsage;
// "obrelle-report <version>" and a line break, for --version.
extern const char* const kVersionLine;

}  // namespace obrelle::report
