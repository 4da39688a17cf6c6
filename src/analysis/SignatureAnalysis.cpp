#include "analysis/SignatureAnalysis.h"

#include <algorithm>
#include <vector>

#include "analysis/BundleSealFindings.h"
#include "analysis/NotarizationAnalysis.h"
#include "analysis/ParallelWork.h"
#include "analysis/SignatureMemory.h"
#include "analysis/SystemLibraries.h"
#include "foundation/FileManager.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"
#include "inspection/CodeSignatureCheck.h"

namespace obrelle {

namespace {

constexpr std::uint32_t kFlagLibraryValidation = 0x2000;
constexpr std::uint32_t kFlagRuntime = 0x10000;
constexpr const char kDisableLibraryValidation[] = "com.apple.security.cs.disable-library-validation";
constexpr const char kGetTaskAllow[] = "com.apple.security.get-task-allow";

struct File {
  std::string key;
  WalkedFile* record;
  CodeSignatureCheck check;
  std::optional<BundleFilesCheck> bundle;  // of an application's main executable, a framework's binary
};

// The system's own libraries are platform binaries, which every process may load: on this
// machine, or in the copy of a system under the system root.
bool isSystemFile(const std::string& key, const WalkSettings& settings) {
  return isSystemLibraryName(key) || (settings.systemRoot && key.starts_with(*settings.systemRoot + "/"));
}

// The files of the bundle whose signature covers them: an application's with its main
// executable, a framework's with its binary, wherever the walk found it.
std::optional<BundleFilesCheck> checkBundleOf(const CodeSignatureCheck& check, const std::string& key,
                                              const std::optional<std::string>& executableKey,
                                              const WalkSettings& settings) {
  const std::optional<BundleSealLayout> layout = bundleSealLayoutOf(key);
  const bool isMain = executableKey && *executableKey == key;
  if (!layout || !check.present || isSystemFile(key, settings)) return std::nullopt;
  if (!isMain && layout->kind != BundleSealLayout::Kind::Framework) return std::nullopt;
  return checkBundleFiles(check, *layout);
}

// Hashing a large file, or a bundle's resources, takes a while: the files are checked on as
// many threads as the walk used.
void checkInParallel(std::vector<File>& files, const std::optional<std::string>& executableKey,
                     const WalkSettings& settings) {
  forEachInParallel(files.size(), settings, [&](std::size_t i) {
    File& file = files[i];
    const auto check = [&]() {
      SignatureFacts facts;
      try {
        facts.check = checkCodeSignature(file.key, settings.architecture);
      } catch (const std::exception& e) {
        facts.check.problems.assign(1, e.what());  // not read: nothing of it is judged
        return facts;
      }
      try {
        facts.bundle = checkBundleOf(facts.check, file.key, executableKey, settings);
      } catch (const std::exception&) {
        facts.bundle.reset();  // the signature stands on its own
      }
      return facts;
    };
    const bool isMain = executableKey && *executableKey == file.key;
    SignatureFacts facts = settings.signatureMemory
                               ? settings.signatureMemory->factsFor(file.key, settings.architecture, isMain, check)
                               : check();
    file.check = std::move(facts.check);
    file.bundle = std::move(facts.bundle);
  });
}

// "ad hoc", "linker-signed", "team ABCDE12345", "unsigned": what a person calls it; the
// certificate's name when one signed it ("Developer ID Application: Name (ABCDE12345)").
std::string summaryOf(const CodeSignatureCheck& check) {
  if (check.signer && !check.signer->authority.empty()) return check.signer->authority;
  return check.kind == SignatureKind::Team ? "team " + check.team : std::string(nameOfSignatureKind(check.kind));
}

// Who signed, when a certificate did: its name, the times and whether its chain verifies.
SignatureSummary::Signer signerSummaryOf(const CodeSignatureSigner& signer) {
  SignatureSummary::Signer summary;
  if (!signer.problem.empty()) {
    summary.problem = signer.problem;
    return summary;
  }
  summary.authority = signer.authority;
  summary.signingTime = signer.signingTime;
  summary.timestamp = signer.timestamp;
  summary.chainVerified = signer.chainVerified && signer.signatureVerified;
  summary.chain = signer.chain;
  return summary;
}

std::shared_ptr<const SignatureSummary> signatureSummaryOf(const CodeSignatureCheck& check) {
  auto signature = std::make_shared<SignatureSummary>();
  signature->kind = nameOfSignatureKind(check.kind);
  signature->summary = summaryOf(check);
  signature->identifier = check.identifier;
  signature->team = check.team;
  signature->flags = check.flagNames;
  signature->entitlements = check.entitlementKeys;
  if (check.present) {
    signature->pages = check.codePages;
    signature->pagesDiffering = check.pagesDiffering;
  }
  if (check.signer) signature->signer = signerSummaryOf(*check.signer);
  return signature;
}

// Each walk of a universal file reads its own slice: the slice keeps its signature, so that
// the walks of the other slices do not stand for it.
void keepInSlice(WalkedFile& record, const std::string& slice,
                 const std::shared_ptr<const SignatureSummary>& signature) {
  if (slice.empty()) return;
  for (WalkedSlice& listed : record.slices)
    if (listed.architecture == slice) listed.signature = signature;
}

bool hasEntitlement(const CodeSignatureCheck& check, const std::string& key) {
  return std::find(check.entitlementKeys.begin(), check.entitlementKeys.end(), key) != check.entitlementKeys.end();
}

// The findings about a universal file's signature are one slice's: they name it, whether the
// run walks each slice of the file and puts the walks together (which leads a finding by the
// names of the slices it holds for, and names none when all hold it) or reads this slice
// alone, as the walk from a thin program does.
std::string sliceLead(const WalkedFile& file, const std::string& slice) {
  const auto& architectures = file.record->architectures;
  return architectures && architectures->size() > 1 && !slice.empty() ? slice + ": " : "";
}

// programSigned: whether the walk's main executable is signed. Intel code runs unsigned on
// every Intel Mac and under Rosetta: in a program that is not signed at all, that a file is
// not signed either is no news.
void checkOwnSignature(File& file, const std::string& slice, bool programSigned) {
  const CodeSignatureCheck& check = file.check;
  std::vector<Finding>& record = file.record->findings;
  const std::string lead = sliceLead(*file.record, slice);
  if (!check.present) {
    if (slice.starts_with("arm64"))
      addFinding(record, Severity::Error, code::kUnsigned,
                 lead + "no code signature: " + slice + " code is not started without one");
    else if (programSigned)
      addFinding(record, Severity::Comment, code::kUnsigned, lead + "no code signature");
    return;
  }
  const std::string changed = lead + "changed after signing: ";
  if (check.pagesDiffering > 0)
    addFinding(
        record, Severity::Error, code::kChangedAfterSigning,
        changed + std::to_string(check.pagesDiffering) + " of " + std::to_string(check.codePages) + " pages differ");
  if (check.entitlementsMatch == false)
    addFinding(record, Severity::Error, code::kChangedAfterSigning, changed + "the entitlements differ");
  if (check.requirementsMatch == false)
    addFinding(record, Severity::Error, code::kChangedAfterSigning, changed + "the requirements differ");
  if (file.bundle) addBundleFindings(record, *file.bundle, lead);
}

std::string signedAs(const CodeSignatureCheck& check) {
  if (!check.present) return "not signed";
  if (check.kind == SignatureKind::AdHoc || check.kind == SignatureKind::LinkerSigned) return "signed ad hoc";
  if (!check.team.empty()) return "signed by team " + check.team;
  return "signed without a team";
}

// Every library entry of the walk that leads to key.
std::vector<WalkedLibrary*> entriesLeadingTo(WalkResult& walk, const std::string& key) {
  std::vector<WalkedLibrary*> entries;
  for (auto& [loader, file] : walk) {
    if (!file.libraries) continue;
    for (WalkedLibrary& library : *file.libraries)
      if (library.foundBy && library.resolvedPath == key) entries.push_back(&library);
  }
  return entries;
}

// What the main executable's signature decides for the other files of the walk.
void checkAgainstExecutable(WalkResult& walk, const File& executable, std::vector<File>& files,
                            const WalkSettings& settings) {
  const CodeSignatureCheck& main = executable.check;
  if (main.team.empty()) return;  // only a team-signed application makes these demands
  const bool validates =
      (main.flags & (kFlagRuntime | kFlagLibraryValidation)) != 0 && !hasEntitlement(main, kDisableLibraryValidation);
  if (hasEntitlement(main, kGetTaskAllow))
    executable.record->addFinding(
        Severity::Warning, code::kGetTaskAllow,
        "has the get-task-allow entitlement: notarization refuses it, and it lets other programs debug it");
  const std::string what =
      std::string((main.flags & kFlagRuntime) ? "with the hardened runtime" : "with library validation");
  for (File& file : files) {
    if (&file == &executable || !file.check.read || isSystemFile(file.key, settings)) continue;
    const CodeSignatureCheck& check = file.check;
    if (!check.present || check.team.empty())
      file.record->addFinding(Severity::Warning, code::kNotTeamSigned,
                              signedAs(check) + ": notarization requires every executable of " + executable.key +
                                  " to carry its team's signature");
    if (!validates || check.team == main.team) continue;
    const std::string text =
        signedAs(check) + "; " + executable.key + ", team " + main.team + " " + what + ", does not load it";
    file.record->addFinding(Severity::Error, code::kLibraryValidation, text);
    for (WalkedLibrary* entry : entriesLeadingTo(walk, file.key))
      addFinding(entry->findings, Severity::Error, code::kLibraryValidation, text);
  }
}

}  // namespace

void checkSignaturesOfWalk(WalkResult& walk, const std::optional<std::string>& executableKey,
                           const WalkSettings& settings) {
  std::vector<File> files;
  for (auto& [key, file] : walk)
    if (file.isReadObjectFile() && file.isLoadedCode()) files.push_back({key, &file, {}, std::nullopt});
  checkInParallel(files, executableKey, settings);
  File* executable = nullptr;
  for (File& file : files)
    if (executableKey && *executableKey == file.key) executable = &file;
  const bool programSigned = executable && executable->check.read && executable->check.present;
  for (File& file : files) {
    if (!file.check.read) continue;
    const std::shared_ptr<const SignatureSummary> signature = signatureSummaryOf(file.check);
    file.record->signature = signature;
    const std::string slice = settings.architecture.value_or(file.record->listedSlice().value_or(""));
    keepInSlice(*file.record, slice, signature);
    if (!isSystemFile(file.key, settings)) checkOwnSignature(file, slice, programSigned);
  }
  if (executable && executable->check.read) checkAgainstExecutable(walk, *executable, files, settings);
  if (!shouldCheckNotarization(executable ? &executable->check : nullptr, settings)) return;
  std::vector<NotarizedFile> judged;
  const NotarizedFile* main = nullptr;
  for (File& file : files)
    if (!isSystemFile(file.key, settings))
      judged.push_back({&file.key, file.record->record.get(), &file.record->findings, &file.check});
  for (const NotarizedFile& file : judged)
    if (executable && file.key == &executable->key) main = &file;
  addNotarizationFindings(judged, main, settings);
}

}  // namespace obrelle
