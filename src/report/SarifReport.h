// --format sarif: the findings as a SARIF 2.1.0 log of one run, for code scanning dashboards.
#pragma once

#include <string>
#include <vector>

#include "report/FindingList.h"

namespace obrelle::report {

// One rule for each finding code, one result for each finding: files below workingFolder by
// their path from it (under the base "%SRCROOT%"), others by their file URI; ignored findings
// suppressed; with a baseline, each result new or unchanged.
std::string sarifReport(const std::vector<ListedFinding>& findings, const std::string& workingFolder,
                        bool withBaseline);

// path as a URI reference: every byte but the unreserved characters and "/" percent-encoded.
std::string uriPath(const std::string& path);

}  // namespace obrelle::report
