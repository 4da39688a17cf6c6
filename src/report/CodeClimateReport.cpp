/*
 * Renders the listed findings as one JSON array in the order given, ignored ones left out; with
 * nothing to report it is still a valid empty array.
 */
#include "report/CodeClimateReport.h"

#include <nlohmann/json.hpp>

#include "foundation/DisplayText.h"

namespace obrelle::report {

namespace {

const char* severityOf(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "major";
    case Severity::Warning:
      return "minor";
    // Severity::None and any other level left over end up here.
    default:
      return "info";
  }
}

}  // namespace

std::string codeClimateReport(const std::vector<ListedFinding>& findings, const std::string& workingFolder) {
  nlohmann::ordered_json issues = nlohmann::ordered_json::array();
  for (const ListedFinding& f : findings) {
    if (f.state == FindingState::Ignored) continue;
    issues.push_back(
        {{"type", "issue"},
         {"check_name", f.code},
         {"description", utf8WithEscapedBytes(f.message())},
         {"categories", {"Bug Risk"}},
         {"fingerprint", fingerprintOf(f, workingFolder)},
         {"severity", severityOf(f.severity)},
         {"location",
          {{"path", utf8WithEscapedBytes(pathFromFolder(f.file, workingFolder))}, {"lines", {{"begin", 1}}}}}});
  }
  return issues.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace obrelle::report
