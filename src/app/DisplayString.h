// Record strings are bytes; the views show them as text with stray bytes and controls escaped.
#pragma once

#include <QString>
#include <string_view>

#include "foundation/DisplayText.h"

namespace obrelle {

inline QString displayString(std::string_view bytes) { return QString::fromStdString(displayText(bytes)); }

}  // namespace obrelle
