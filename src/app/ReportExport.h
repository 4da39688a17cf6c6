// File > Export Report: what the outline shows, in obrelle-report's formats.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "analysis/ShownWalk.h"

namespace obrelle {

enum class ReportFormat { Json, Text };

// The filter the outline's rows were shown through.
struct ShownFilter {
  QString text;
  bool findingsOnly = false;
  // "error", "warning", "comment": the severities whose rows were hidden.
  std::vector<std::string> hiddenSeverities;
  bool isActive() const { return !text.isEmpty() || findingsOnly || !hiddenSeverities.empty(); }
};

// Writes shown, the result of the walk of programPaths (the main executable first), as
// obrelle-report writes one program: the JSON in its documented shape, the text as it prints
// it. A report of filtered rows says so, as its counts are of those rows alone: the text
// begins with filterLine, the JSON has a top-level "filter" object (with "hidden", the
// severities hidden, when there are any). Raises PlatformException
// when the file cannot be written.
void writeReport(const ShownWalk& shown, const std::vector<std::string>& programPaths, const std::string& path,
                 ReportFormat format, const ShownFilter& filter = {});

// filter: "TEXT", only rows with findings, hidden: warning, comment (each part only when on).
std::string filterLine(const ShownFilter& filter);

// The format a name chosen in the save dialog asks for: its extension, else the dialog's filter.
ReportFormat reportFormatFor(const QString& chosen, bool textFilterChosen);

}  // namespace obrelle
