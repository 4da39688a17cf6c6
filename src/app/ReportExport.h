// File > Export Report: what the outline shows, in obrelle-report's formats.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "foundation/InfoValue.h"

namespace obrelle {

enum class ReportFormat { Json, Text };

// Writes shown, the result of the walk of programPaths (the main executable first), as
// obrelle-report writes one program: the JSON in its documented shape, the text as it prints
// it. Raises PlatformException when the file cannot be written.
void writeReport(const InfoDictionaryRef& shown, const std::vector<std::string>& programPaths, const std::string& path,
                 ReportFormat format);

// The format a name chosen in the save dialog asks for: its extension, else the dialog's filter.
ReportFormat reportFormatFor(const QString& chosen, bool textFilterChosen);

}  // namespace obrelle
