// The icons of the severities of a finding, as the views show them.
#pragma once

#include <QIcon>

#include "foundation/Records.h"

namespace obrelle {

// A small picture in the colour of the severity's rows: a red disc with "!", an orange
// triangle with "!", a grey disc with "i". None for Severity::None.
QIcon iconForSeverity(Severity severity);
// The size the views show them at, in pixels; the icon holds twice that for dense screens.
constexpr int kSeverityIconSize = 16;
QImage imageForSeverity(Severity severity, int size);

}  // namespace obrelle
