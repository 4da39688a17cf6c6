// For each finding code, a short paragraph a person can act on: what the loader does, when the
// finding is harmless, and the command that fixes it where there is one.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/Records.h"

namespace obrelle {

// The paragraph for code; none for a code that is not one of code::kAll.
std::optional<std::string_view> explanationOfCode(std::string_view code);

// The severity that findings of code have, or most of them (an unsigned Intel file's is only
// a comment): a rule's default level for readers that list the codes. None for an unknown code.
Severity usualSeverityOfCode(std::string_view code);

}  // namespace obrelle
