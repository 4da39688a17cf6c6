// --format codeclimate: the findings as the list of issues that a GitLab code quality report
// holds.
#pragma once

#include <string>
#include <vector>

#include "report/FindingList.h"

namespace obrelle::report {

// One issue for each finding that counts or is in the baseline (the server tells new from old
// itself), paths from workingFolder where they lie below it.
std::string codeClimateReport(const std::vector<ListedFinding>& findings, const std::string& workingFolder);

}  // namespace obrelle::report
