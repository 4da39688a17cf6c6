#include "analysis/NotarizationAnalysis.h"

#include <algorithm>
#include <cstdlib>

#include "analysis/SliceVersions.h"
#include "foundation/FileManager.h"
#include "foundation/Records.h"
#include "inspection/BundleSeal.h"

namespace obrelle {

namespace {

constexpr std::uint32_t kFlagRuntime = 0x10000;
constexpr std::uint8_t kHashSha256 = 2;
constexpr const char kGetTaskAllow[] = "com.apple.security.get-task-allow";

// Why a file's signer is not a Developer ID Application certificate whose chain verifies;
// empty when it is.
std::string certificateFault(const CodeSignatureCheck& check) {
  if (!check.present) return "not signed";
  if (check.kind == "linker-signed") return "only linker-signed";
  if (check.kind == "ad hoc") return "signed ad hoc";
  if (!check.signer) return "signed without a certificate";
  const CodeSignatureSigner& signer = *check.signer;
  if (!signer.problem.empty()) return signer.problem;
  if (signer.selfSigned) return "signed by a self-signed certificate, " + signer.authority;
  if (!signer.signatureVerified) return "the CMS signature does not match the code directory";
  if (!signer.chainVerified)
    return "the certificate chain of " + signer.authority + " does not verify: " + signer.chainProblem;
  if (!signer.developerIdLeaf)
    return "signed by " + signer.authority +
           ", not a Developer ID Application certificate (no 1.2.840.113635.100.6.1.13)";
  if (!signer.developerIdIssuer)
    return "the issuer of " + signer.authority +
           " is not the Developer ID Certification Authority (no 1.2.840.113635.100.6.2.6)";
  return {};
}

// A version "10.8" or "10.8.5" older than 10.9; "n/a" and the like are not judged.
bool olderThan10_9(const std::string& version) {
  char* end = nullptr;
  const long major = std::strtol(version.c_str(), &end, 10);
  if (end == version.c_str()) return false;
  long minor = 0;
  if (*end == '.') minor = std::strtol(end + 1, nullptr, 10);
  return major < 10 || (major == 10 && minor < 9);
}

void checkFile(const NotarizedFile& file) {
  const CodeSignatureCheck& check = *file.check;
  InfoDictionary& record = *file.record;
  const std::string fault = certificateFault(check);
  if (!fault.empty())
    addFinding(record, Severity::Error, code::kNotarizationCertificate,
               "not signed with a valid Developer ID certificate: " + fault);
  if (check.present && (!check.signer || check.signer->problem.empty()) && (!check.signer || !check.signer->timestamp))
    addFinding(record, Severity::Error, code::kNotarizationTimestamp,
               check.signer && !check.signer->timestampProblem.empty()
                   ? "no secure timestamp: " + check.signer->timestampProblem
                   : "the signature has no secure timestamp");
  const InfoValue* type = record.valueForKeyPath("header.filetype");
  const bool executable = type && type->string() && *type->string() == "2";
  if (executable && (check.flags & kFlagRuntime) == 0)
    addFinding(record, Severity::Error, code::kNotarizationHardenedRuntime,
               "an executable without the hardened runtime");
  if (std::find(check.entitlementKeys.begin(), check.entitlementKeys.end(), kGetTaskAllow) !=
      check.entitlementKeys.end())
    addFinding(record, Severity::Error, code::kNotarizationGetTaskAllow,
               "has the com.apple.security.get-task-allow entitlement");
  if (const std::optional<SliceVersions> versions = versionsOfSlice(record, listedSliceOf(record)))
    for (std::size_t i = 0; i < versions->platforms.size() && i < versions->sdks.size(); ++i)
      if (versions->platforms[i] == "macos" && olderThan10_9(versions->sdks[i])) {
        addFinding(record, Severity::Error, code::kNotarizationSdk,
                   "built with the macOS " + versions->sdks[i] + " SDK, older than 10.9");
        break;
      }
  const bool sha256 = std::any_of(check.codeDirectories.begin(), check.codeDirectories.end(),
                                  [](const CodeDirectorySummary& d) { return d.hashType == kHashSha256; });
  if (check.present && !check.codeDirectories.empty() && !sha256)
    addFinding(record, Severity::Error, code::kNotarizationDigest,
               "no code directory with SHA-256 hashes (" + check.codeDirectories.front().hashTypeName + " only)");
}

// The notary service's ticket, stapled to an application as Contents/CodeResources.
void checkTicket(const NotarizedFile& executable) {
  const std::optional<BundleSealLayout> layout = bundleSealLayoutOf(*executable.key);
  if (!layout || layout->kind != BundleSealLayout::Kind::Application) return;
  const std::string ticket = layout->root + "/CodeResources";
  if (FileManager::defaultManager().fileExistsAtPath(ticket, nullptr)) return;
  const std::string bundle = layout->root.substr(0, layout->root.rfind('/'));
  addFinding(*executable.record, Severity::Comment, code::kNotarizationTicket,
             "no notarization ticket is stapled to " + bundle +
                 ": Gatekeeper asks the notary service for it online at first launch");
}

}  // namespace

bool shouldCheckNotarization(const CodeSignatureCheck* executable, const WalkSettings& settings) {
  if (settings.checkNotarization) return true;
  return executable && executable->read && executable->signer && executable->signer->claimsDeveloperId();
}

void addNotarizationFindings(const std::vector<NotarizedFile>& files, const NotarizedFile* executable) {
  for (const NotarizedFile& file : files)
    if (file.check->read) checkFile(file);
  if (executable && executable->check->read) checkTicket(*executable);
}

}  // namespace obrelle
