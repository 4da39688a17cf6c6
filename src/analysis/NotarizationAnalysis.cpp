#include "analysis/NotarizationAnalysis.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "foundation/FileManager.h"
#include "foundation/FileRecord.h"
#include "foundation/Records.h"
#include "inspection/BundleSeal.h"
#include "inspection/OTool.h"

namespace obrelle {

namespace {

constexpr std::uint32_t kFlagRuntime = 0x10000;
constexpr std::uint8_t kHashSha256 = 2;
constexpr const char kGetTaskAllow[] = "com.apple.security.get-task-allow";

// Why a file's signer is not a Developer ID Application certificate whose chain verifies;
// empty when it is.
std::string certificateFault(const CodeSignatureCheck& check) {
  if (!check.present) return "not signed";
  if (check.kind == SignatureKind::LinkerSigned) return "only linker-signed";
  if (check.kind == SignatureKind::AdHoc) return "signed ad hoc";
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

// Judges file, whose header and build versions are those of facts, into findings.
void checkFile(const CodeSignatureCheck& check, const FileRecord& facts, std::vector<Finding>& record) {
  const std::string fault = certificateFault(check);
  if (!fault.empty())
    addFinding(record, Severity::Error, code::kNotarizationCertificate,
               "not signed with a valid Developer ID certificate: " + fault);
  if (check.present && (!check.signer || check.signer->problem.empty()) && (!check.signer || !check.signer->timestamp))
    addFinding(record, Severity::Error, code::kNotarizationTimestamp,
               check.signer && !check.signer->timestampProblem.empty()
                   ? "no secure timestamp: " + check.signer->timestampProblem
                   : "the signature has no secure timestamp");
  const bool executable = facts.fileType() == kFileTypeExecutable;
  if (executable && (check.flags & kFlagRuntime) == 0)
    addFinding(record, Severity::Error, code::kNotarizationHardenedRuntime,
               "an executable without the hardened runtime");
  if (std::find(check.entitlementKeys.begin(), check.entitlementKeys.end(), kGetTaskAllow) !=
      check.entitlementKeys.end())
    addFinding(record, Severity::Error, code::kNotarizationGetTaskAllow,
               "has the com.apple.security.get-task-allow entitlement");
  for (const BuildVersion& version : facts.buildVersions)
    if (version.platform == "macos" && olderThan10_9(version.sdk)) {
      addFinding(record, Severity::Error, code::kNotarizationSdk,
                 "built with the macOS " + version.sdk + " SDK, older than 10.9");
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
  addFinding(*executable.findings, Severity::Comment, code::kNotarizationTicket,
             "no notarization ticket is stapled to " + bundle +
                 ": Gatekeeper asks the notary service for it online at first launch");
}

// Where an application keeps code that runs as processes of its own, which the walk from the
// main executable does not reach: each entry is a folder under Contents, and the folder
// inside each of its bundles ("" for the files themselves).
constexpr std::pair<const char*, const char*> kNestedCode[] = {
    {"MacOS", ""},
    {"Helpers", ""},
    {"Library/LaunchServices", ""},
    {"XPCServices", "Contents/MacOS"},
    {"Library/LoginItems", "Contents/MacOS"},
    {"Frameworks", "Contents/MacOS"},  // helper applications, as multi-process frameworks ship them
};
// A bound on the files read, whatever a hostile bundle holds.
constexpr std::size_t kMostNestedFiles = 256;

// Whether every step of relative below base is a real folder, no link: a bundle's link could
// lead the look for nested code anywhere on the machine.
bool isRealFolderUnder(const std::filesystem::path& base, const std::filesystem::path& relative) {
  std::filesystem::path at = base;
  std::error_code error;
  for (const std::filesystem::path& step : relative) {
    at /= step;
    if (std::filesystem::symlink_status(at, error).type() != std::filesystem::file_type::directory) return false;
  }
  return true;
}

// The regular files (links not followed) directly in folder.
std::vector<std::filesystem::path> regularFilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->symlink_status(error).type() == std::filesystem::file_type::regular) found.push_back(it->path());
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::filesystem::path> nestedExecutables(const BundleSealLayout& layout) {
  namespace fs = std::filesystem;
  std::vector<fs::path> found;
  for (const auto& [folder, inner] : kNestedCode) {
    const fs::path place = fs::path(layout.root) / folder;
    if (!isRealFolderUnder(layout.root, folder)) continue;
    if (*inner == '\0') {
      for (const fs::path& file : regularFilesIn(place)) found.push_back(file);
      continue;
    }
    std::error_code error;
    std::vector<fs::path> bundles;
    for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error))
      if (it->path().extension() == ".app" || it->path().extension() == ".xpc") bundles.push_back(it->path());
    std::sort(bundles.begin(), bundles.end());
    for (const fs::path& bundle : bundles)
      if (isRealFolderUnder(place, bundle.filename() / inner))
        for (const fs::path& file : regularFilesIn(bundle / inner)) found.push_back(file);
  }
  if (found.size() > kMostNestedFiles) found.resize(kMostNestedFiles);
  return found;
}

// The executables an application carries beside its main one and that the walk did not
// reach: each is judged as the walk's files are, and its findings stand on the main
// executable, led by its place in the bundle.
void checkNestedExecutables(const NotarizedFile& executable, const std::set<std::string>& walked,
                            const std::optional<std::string>& architecture) {
  const std::optional<BundleSealLayout> layout = bundleSealLayoutOf(*executable.key);
  if (!layout || layout->kind != BundleSealLayout::Kind::Application) return;
  for (const std::filesystem::path& path : nestedExecutables(*layout)) {
    const std::string key = path.string();
    if (key == *executable.key || walked.count(key) != 0) continue;
    FileRecord nested;
    try {
      if (OTool::inspectObjectFile(key, architecture, nested) != OTool::Inspection::Inspected) continue;
    } catch (const std::exception&) {
      continue;  // not listed in time: the walk's own files say what the tool could not do
    }
    if (nested.fileType() != kFileTypeExecutable) continue;  // only what runs as a process
    const CodeSignatureCheck check = checkCodeSignature(key, architecture);
    if (!check.read) continue;
    std::vector<Finding> judged;
    checkFile(check, nested, judged);
    const std::string lead = key.substr(layout->root.size() + 1) + ": ";
    for (const Severity severity : kFindingSeverities)
      for (const Finding& finding : judged)
        if (finding.severity == severity) addFinding(*executable.findings, severity, finding.code, lead + finding.text);
  }
}

}  // namespace

bool shouldCheckNotarization(const CodeSignatureCheck* executable, const WalkSettings& settings) {
  if (settings.checkNotarization) return true;
  return executable && executable->read && executable->signer && executable->signer->claimsDeveloperId();
}

void addNotarizationFindings(const NotarizedFile& file) {
  if (file.check->read) checkFile(*file.check, *file.record, *file.findings);
}

void addApplicationNotarizationFindings(const NotarizedFile& executable, const std::set<std::string>& walked,
                                        const WalkSettings& settings) {
  if (!executable.check->read) return;
  checkNestedExecutables(executable, walked, settings.architecture);
  checkTicket(executable);
}

}  // namespace obrelle
