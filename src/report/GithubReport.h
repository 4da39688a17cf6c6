// --format github: one workflow command a finding, which a GitHub Actions run shows as an
// annotation on the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/FindingList.h"

namespace obrelle::report {

// A command's message, escaped as the runner reads it back: "%", CR and LF.
std::string githubData(std::string_view text);
// A property's value ("file=", "title="): the same, and ":" and ",", which end a property.
std::string githubProperty(std::string_view text);

// "::error file=PATH,title=CODE::TEXT" (::warning, ::notice) for each finding that counts or
// is in the baseline (marked so), paths from workingFolder where they lie below it.
std::string githubReport(const std::vector<ListedFinding>& findings, const std::string& workingFolder);

}  // namespace obrelle::report
