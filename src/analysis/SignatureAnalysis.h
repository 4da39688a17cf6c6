// Whether the system will run what a walk found, as far as code signatures decide: each file's
// signature, whether the file still matches it, and what the main executable's signature
// lets it load.
#pragma once

#include <optional>
#include <string>

#include "analysis/Walk.h"

namespace obrelle {

// Adds "signature" to each record of a Mach-O file that the walk read, and the findings:
// arm64 code without a signature, files changed after signing (pages, entitlements,
// requirements, a bundle's Info.plist, resource seal and the resources it seals; a
// framework's too), libraries that the main executable's library validation refuses, code a
// team-signed application does not carry the team's signature on, and the get-task-allow
// entitlement in such an application. executableKey is the main executable's record key.
// The CMS signature and its certificates are not verified: the team is the one the
// signature names.
void checkSignaturesOfWalk(WalkResult& walk, const std::optional<std::string>& executableKey,
                           const WalkSettings& settings);

}  // namespace obrelle
