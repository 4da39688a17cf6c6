// The system root: a macOS SDK or a copy of a Mac's system volume that system libraries are
// checked against. The choice is kept between runs.
#pragma once

#include <optional>
#include <string>

namespace obrelle {

// The one chosen in the window, kept between runs, else $OBRELLE_SDK; none when neither is set.
std::optional<std::string> systemRoot();
// Keeps root as the choice; none forgets it.
void keepSystemRoot(const std::optional<std::string>& root);

}  // namespace obrelle
