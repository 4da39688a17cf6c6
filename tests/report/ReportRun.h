// obrelle-report run in its own process, as a user runs it, for the report's suites.
#pragma once

#include <string>
#include <vector>

#include "support/MachOFixtures.h"

namespace obrelle::endtoend {

enum class Stream { Out, Err };

struct ReportRun {
  int status;
  std::string text;
};

// Runs the report with arguments, keeping only one of its two streams.
inline ReportRun reportAsGiven(const std::vector<std::string>& arguments, Stream stream,
                               const std::vector<std::string>& environment = {},
                               const std::string& workingFolder = ".") {
  std::vector<std::string> argv = {
      "sh", "-c",
      stream == Stream::Out ? "cd \"$0\" && exec \"$@\" 2>/dev/null" : "cd \"$0\" && exec \"$@\" 2>&1 >/dev/null",
      workingFolder, OBRELLE_TEST_REPORT};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto run = obrelle::testing::runCommand(argv, environment);
  return {run.status, run.output};
}

// The fixtures of Intel code are not signed, and each would get its comment: the cases about
// other things walk without the signature check, which has cases of its own.
inline ReportRun report(const std::vector<std::string>& arguments, Stream stream,
                        const std::vector<std::string>& environment = {}, const std::string& workingFolder = ".") {
  std::vector<std::string> withoutSignatures = {"--no-signature-check"};
  withoutSignatures.insert(withoutSignatures.end(), arguments.begin(), arguments.end());
  return reportAsGiven(withoutSignatures, stream, environment, workingFolder);
}

}  // namespace obrelle::endtoend
