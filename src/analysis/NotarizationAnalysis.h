// What the notary service would refuse of the code a walk found, judged offline from each
// file's signature and build versions: the certificate, the secure timestamp, the hardened
// runtime, the get-task-allow entitlement, the SDK and the hash type; and whether a ticket is
// stapled to the application.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "analysis/Walk.h"
#include "foundation/FileRecord.h"
#include "inspection/CodeSignatureCheck.h"

namespace obrelle {

struct NotarizedFile {
  const std::string* key = nullptr;
  const FileRecord* record = nullptr;
  std::vector<Finding>* findings = nullptr;  // where its findings go
  const CodeSignatureCheck* check = nullptr;
};

// Whether the walk is judged as the notary service would: asked for, or the main executable
// is signed with a Developer ID certificate (its developer means to distribute it).
bool shouldCheckNotarization(const CodeSignatureCheck* executable, const WalkSettings& settings);

// Adds the notarization findings of one file of the walk (the system's own files are not
// given) to its findings.
void addNotarizationFindings(const NotarizedFile& file);

// Then, for the main executable of an application: its other executables (helpers, XPC
// services, login items, helper applications), which nothing loads and which are not among
// walked, judged in the same way, their findings standing on the main executable, each led by
// its place; and whether a ticket is stapled.
void addApplicationNotarizationFindings(const NotarizedFile& executable, const std::set<std::string>& walked,
                                        const WalkSettings& settings);

}  // namespace obrelle
