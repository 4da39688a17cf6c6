// --explain: the paragraph of a finding code, wrapped for a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace obrelle::report {

// The code on a line of its own and its paragraph beneath, indented and wrapped at 80
// columns; "all" gives every code so, a blank line between. None for an unknown code.
std::optional<std::string> explainText(std::string_view code);

}  // namespace obrelle::report
