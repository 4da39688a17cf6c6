// The ignore rules of one run of obrelle-report, from its options and the working folder.
#pragma once

#include <string>
#include <vector>

#include "analysis/FindingIgnores.h"
#include "report/ReportOptions.h"

namespace obrelle::report {

// The --ignore rules, then those of each --ignore-file, or of the working folder's
// .obrelle-ignore when no file is named. Errors name the argument or the file and line;
// a run with any must not go on, as a rule that was meant would be missing. The working
// folder's file is passed over (skipped) when it is no regular file; a named one is an error.
IgnoreRules ignoreRulesFor(const ReportOptions& options, const std::string& workingFolder);

}  // namespace obrelle::report
