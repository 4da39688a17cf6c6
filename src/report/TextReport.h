// Renderings of one inspection's result for terminals and machines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/FindingIgnores.h"
#include "analysis/ShownWalk.h"
#include "analysis/WalkedFile.h"
#include "foundation/InfoValue.h"
#include "foundation/Records.h"

namespace obrelle::report {

// "error[identity]: library not at ...": a finding with its code, as a compiler shows one, so
// the code can be looked up and searched for.
std::string findingLine(Severity severity, const Finding& finding);

// A walked item's findings as the reports list them, each text as shown: those counted worst
// first, then those that a baseline holds; none that a rule accepted.
struct ListedFindings {
  std::vector<Finding> counted, inBaseline;
};
ListedFindings listedFindings(const std::vector<Finding>& findings, const ShownName& shown);
// " (in baseline)": what follows the line of each finding that a baseline holds.
inline constexpr const char kInBaselineMark[] = " (in baseline)";

// "3 files, 1 error, 0 warnings, 2 comments" (and ", 4 ignored" when rules accepted some,
// ", 2 in baseline" when a baseline held some):
// the last line of the text and tree reports.
std::string countsLine(const FindingCounts& counts);

// Where a rendering goes, piece by piece, so that a report of thousands of files is never
// held whole.
using TextSink = std::function<void(std::string_view)>;

// The files by name (then by full path), each with its findings, its libraries indented
// beneath it with theirs, and a last line of counts.
std::string textReport(const ShownWalk& result);
// The same, written file by file; answers the counts of its last line.
FindingCounts writeTextReport(const ShownWalk& result, const TextSink& write);

}  // namespace obrelle::report
