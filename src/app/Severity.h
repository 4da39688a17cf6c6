// The three kinds of finding, their order and their icons, as the views show them.
#pragma once

#include <QIcon>

#include "foundation/InfoValue.h"

namespace obrelle {

// Worse kinds compare greater.
enum class Severity { None, Comment, Warning, Error };

// The keys of the findings of each severity, worst first.
inline constexpr const char* kSeverityKeys[] = {"error", "warning", "comment"};

// The worst finding of one record or library entry.
Severity severityOfItem(const InfoDictionary& item);
// The worst finding anywhere in a walk's result: every record and every library entry.
Severity worstSeverityOf(const InfoDictionary& deepInfo);
Severity severityForKey(std::string_view key);

// A small picture in the colour of the severity's rows: a red disc with "!", an orange
// triangle with "!", a grey disc with "i". None for Severity::None.
QIcon iconForSeverity(Severity severity);
QImage imageForSeverity(Severity severity, int size);

}  // namespace obrelle
