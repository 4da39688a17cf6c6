// What the notary service would refuse of the code a walk found, judged offline from each
// file's signature and build versions: the certificate, the secure timestamp, the hardened
// runtime, the get-task-allow entitlement, the SDK and the hash type; and whether a ticket is
// stapled to the application.
#pragma once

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

// Adds the notarization findings to each file's record (the system's own files are not
// given); executable, the main executable, may be null. An application's other executables
// (helpers, XPC services, login items, helper applications), which nothing loads, are
// judged too, and their findings stand on the main executable, each led by its place.
void addNotarizationFindings(const std::vector<NotarizedFile>& files, const NotarizedFile* executable,
                             const WalkSettings& settings);

}  // namespace obrelle
