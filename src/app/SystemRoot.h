// The system root: a macOS SDK or a copy of a Mac's system volume that system libraries are
// checked against. The choice is kept between runs.
#pragma once

#include <optional>
#include <string>

namespace obrelle {

// The one chosen in the window, kept between runs, else $OBRELLE_SDK, else the SDK that
// `xcrun --show-sdk-path` names (looked up once a run); none when there is none of them.
std::optional<std::string> systemRoot();
// The SDK that xcrun named when it is the system root, for the status bar; none otherwise.
std::optional<std::string> systemRootFromXcrun();
// Keeps root as the choice; none forgets it.
void keepSystemRoot(const std::optional<std::string>& root);

// Whether walks check code signatures too (File > Check Code Signatures): on unless turned
// off. The choice is kept between runs.
bool signaturesChecked();
void keepSignaturesChecked(bool checked);

// Whether walks judge every file as the notary service would (File > Check for
// Notarization), besides when the main executable is signed with a Developer ID
// certificate: off unless turned on. Kept between runs.
bool notarizationChecked();
void keepNotarizationChecked(bool checked);

}  // namespace obrelle
