// File > Export Report: what the outline shows, in obrelle-report's formats.
#pragma once

#include <QString>

#include <string>

#include "foundation/InfoValue.h"

namespace obrelle {

enum class ReportFormat { Json, Text };

// Raises PlatformException when the file cannot be written.
void writeReport(const InfoDictionary& shown, const std::string& path, ReportFormat format);

// The format a name chosen in the save dialog asks for: its extension, else the dialog's filter.
ReportFormat reportFormatFor(const QString& chosen, bool textFilterChosen);

}  // namespace obrelle
