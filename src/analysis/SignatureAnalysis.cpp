#include "analysis/SignatureAnalysis.h"

#include <algorithm>
#include <set>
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
  const std::string& key;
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
void checkInParallel(const std::vector<File*>& files, const std::optional<std::string>& executableKey,
                     const WalkSettings& settings) {
  forEachInParallel(files.size(), settings, [&](std::size_t i) {
    File& file = *files[i];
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
  signature->kind = check.kind;
  signature->flags = check.flags;
  signature->summary = summaryOf(check);
  signature->identifier = check.identifier;
  signature->team = check.team;
  signature->entitlements = check.entitlementKeys;
  if (check.present) {
    signature->pages = check.codePages;
    signature->pagesDiffering = check.pagesDiffering;
  }
  if (check.signer)
    signature->signer = std::make_shared<const SignatureSummary::Signer>(signerSummaryOf(*check.signer));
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
      if (library.foundBy && library.resolvedPath() == key) entries.push_back(&library);
  }
  return entries;
}

// What a team-signed main executable's signature demands of the other files of the walk.
class ExecutableDemands {
 public:
  ExecutableDemands(const File& executable) : executable_(executable), main_(executable.check) {
    validates_ = (main_.flags & (kFlagRuntime | kFlagLibraryValidation)) != 0 &&
                 !hasEntitlement(main_, kDisableLibraryValidation);
    what_ = (main_.flags & kFlagRuntime) ? "with the hardened runtime" : "with library validation";
  }

  // Only a team-signed application makes these demands.
  bool any() const { return !main_.team.empty(); }

  void judgeExecutable() const {
    if (hasEntitlement(main_, kGetTaskAllow))
      executable_.record->addFinding(
          Severity::Warning, code::kGetTaskAllow,
          "has the get-task-allow entitlement: notarization refuses it, and it lets other programs debug it");
  }

  void judge(WalkResult& walk, File& file) const {
    const CodeSignatureCheck& check = file.check;
    if (!check.present || check.team.empty())
      file.record->addFinding(Severity::Warning, code::kNotTeamSigned,
                              signedAs(check) + ": notarization requires every executable of " + executable_.key +
                                  " to carry its team's signature");
    if (!validates_ || check.team == main_.team) return;
    const std::string text =
        signedAs(check) + "; " + executable_.key + ", team " + main_.team + " " + what_ + ", does not load it";
    file.record->addFinding(Severity::Error, code::kLibraryValidation, text);
    for (WalkedLibrary* entry : entriesLeadingTo(walk, file.key))
      addFinding(entry->findings, Severity::Error, code::kLibraryValidation, text);
  }

 private:
  const File& executable_;
  const CodeSignatureCheck& main_;
  bool validates_ = false;
  std::string what_;
};

// Everything one file's signature says, once it is checked: its summary, its own findings,
// what the main executable demands of it, and what the notary service would refuse.
struct Judge {
  WalkResult& walk;
  const WalkSettings& settings;
  const File* executable;
  const ExecutableDemands* demands;  // of a team-signed executable, whose check was read
  bool programSigned;
  bool notarize;

  void operator()(File& file) const {
    if (!file.check.read) return;
    const std::shared_ptr<const SignatureSummary> signature = signatureSummaryOf(file.check);
    file.record->signature = signature;
    const std::string slice = settings.architecture.value_or(file.record->listedSlice().value_or(""));
    keepInSlice(*file.record, slice, signature);
    const bool system = isSystemFile(file.key, settings);
    if (!system) checkOwnSignature(file, slice, programSigned);
    const bool isMain = &file == executable;
    if (demands && isMain) demands->judgeExecutable();
    if (system) return;
    if (demands && !isMain) demands->judge(walk, file);
    if (notarize) addNotarizationFindings({&file.key, file.record->record.get(), &file.record->findings, &file.check});
  }
};

// Files checked at once: each one's whole check is let go once it is judged.
constexpr std::size_t kFilesCheckedAtOnce = 256;

}  // namespace

void checkSignaturesOfWalk(WalkResult& walk, const std::optional<std::string>& executableKey,
                           const WalkSettings& settings) {
  std::vector<std::pair<const std::string*, WalkedFile*>> code;
  for (auto& [key, file] : walk)
    if (file.isReadObjectFile() && file.isLoadedCode()) code.emplace_back(&key, &file);
  // The main executable first: its signature decides what the others are judged by.
  std::optional<File> executable;
  for (const auto& [key, file] : code)
    if (executableKey && *executableKey == *key) executable.emplace(File{*key, file, {}, std::nullopt});
  if (executable) checkInParallel({&*executable}, executableKey, settings);

  const bool programSigned = executable && executable->check.read && executable->check.present;
  std::optional<ExecutableDemands> demands;
  if (executable && executable->check.read) demands.emplace(*executable);
  if (demands && !demands->any()) demands.reset();
  const bool notarize = shouldCheckNotarization(executable ? &executable->check : nullptr, settings);
  const Judge judge{walk,          settings, executable ? &*executable : nullptr, demands ? &*demands : nullptr,
                    programSigned, notarize};
  if (executable) judge(*executable);

  // The others in their order, a bounded number at once: a whole check is let go once judged.
  for (std::size_t start = 0; start < code.size(); start += kFilesCheckedAtOnce) {
    std::vector<File> batch;
    for (std::size_t i = start; i < std::min(code.size(), start + kFilesCheckedAtOnce); ++i)
      if (!executable || code[i].second != executable->record)
        batch.push_back({*code[i].first, code[i].second, {}, std::nullopt});
    std::vector<File*> checked;
    for (File& file : batch) checked.push_back(&file);
    checkInParallel(checked, executableKey, settings);
    for (File& file : batch) judge(file);
  }

  if (!notarize || !executable || isSystemFile(executable->key, settings)) return;
  std::set<std::string> walked;
  for (const auto& [key, file] : code)
    if (!isSystemFile(*key, settings)) walked.insert(*key);
  addApplicationNotarizationFindings(
      {&executable->key, executable->record->record.get(), &executable->record->findings, &executable->check}, walked,
      settings);
}

}  // namespace obrelle
