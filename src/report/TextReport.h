// Renderings of one inspection's result for terminals and machines.
#pragma once

#include <string>

#include "foundation/InfoValue.h"

namespace obrelle::report {

struct FindingCounts {
  std::size_t files = 0, errors = 0, warnings = 0, comments = 0;
  bool anyError = false;    // a record or a library entry carries an "error"
  bool anyWarning = false;  // ... a "warning"
};

FindingCounts countFindings(const InfoDictionary& deepInfo);

// The files by name (then by full path), each with its findings, its libraries indented
// beneath it with theirs, and a last line of counts.
std::string textReport(const InfoDictionary& deepInfo);

// Every record with every key.
std::string jsonReport(const InfoDictionary& deepInfo);

}  // namespace obrelle::report
