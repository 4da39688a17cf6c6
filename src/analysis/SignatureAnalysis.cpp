#include "analysis/SignatureAnalysis.h"

#include <algorithm>
#include <vector>

#include "analysis/BundleSealFindings.h"
#include "analysis/NotarizationAnalysis.h"
#include "analysis/ParallelWork.h"
#include "analysis/SignatureMemory.h"
#include "analysis/SliceVersions.h"
#include "analysis/SymbolExports.h"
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
  InfoDictionaryRef record;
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
void addSigner(InfoDictionary& signature, const CodeSignatureSigner& signer) {
  if (!signer.problem.empty()) {
    signature.setObject(signer.problem, "signerProblem");
    return;
  }
  if (!signer.authority.empty()) signature.setObject(signer.authority, "authority");
  if (signer.signingTime) signature.setObject(*signer.signingTime, "signingTime");
  if (signer.timestamp) signature.setObject(*signer.timestamp, "timestamp");
  signature.setObject(InfoValue(signer.chainVerified && signer.signatureVerified), "chainVerified");
  auto chain = InfoArray::make();
  for (const std::string& name : signer.chain) chain->append(name);
  if (!chain->empty()) signature.setObject(chain, "chain");
}

InfoDictionaryRef signatureRecord(const CodeSignatureCheck& check) {
  auto signature = InfoDictionary::make();
  signature->setObject(std::string(nameOfSignatureKind(check.kind)), "kind");
  signature->setObject(summaryOf(check), "summary");
  if (!check.identifier.empty()) signature->setObject(check.identifier, "identifier");
  if (!check.team.empty()) signature->setObject(check.team, "team");
  auto flags = InfoArray::make();
  for (const std::string& name : check.flagNames) flags->append(name);
  if (!flags->empty()) signature->setObject(flags, "flags");
  auto entitlements = InfoArray::make();
  for (const std::string& key : check.entitlementKeys) entitlements->append(key);
  if (!entitlements->empty()) signature->setObject(entitlements, "entitlements");
  if (check.present) {
    signature->setObject(InfoValue::unsignedInteger(check.codePages), "pages");
    signature->setObject(InfoValue::unsignedInteger(check.pagesDiffering), "pagesDiffering");
  }
  if (check.signer) addSigner(*signature, *check.signer);
  return signature;
}

// Each walk of a universal file reads its own slice: the slice keeps its signature, so that
// the walks of the other slices do not stand for it.
void keepInSlice(InfoDictionary& record, const std::string& slice, const InfoDictionaryRef& signature) {
  const InfoDictionaryRef slices = record.dictionaryForKey(key::kSlices);
  if (!slices || slice.empty() || !slices->dictionaryForKey(slice)) return;
  // A copy: the record's parts may be shared with the file info cache, which holds no findings.
  const InfoDictionaryRef copy = slices->deepCopy();
  copy->dictionaryForKey(slice)->setObject(signature->deepCopy(), key::kSignature);
  record.setObject(copy, key::kSlices);
}

bool hasEntitlement(const CodeSignatureCheck& check, const std::string& key) {
  return std::find(check.entitlementKeys.begin(), check.entitlementKeys.end(), key) != check.entitlementKeys.end();
}

// The findings about a universal file's signature are one slice's: they name it, whether the
// run walks each slice of the file and puts the walks together (which leads a finding by the
// names of the slices it holds for, and names none when all hold it) or reads this slice
// alone, as the walk from a thin program does.
std::string sliceLead(const InfoDictionary& record, const std::string& slice) {
  const InfoArrayRef architectures = record.arrayForKey(key::kArchitectures);
  return architectures && architectures->size() > 1 && !slice.empty() ? slice + ": " : "";
}

// programSigned: whether the walk's main executable is signed. Intel code runs unsigned on
// every Intel Mac and under Rosetta: in a program that is not signed at all, that a file is
// not signed either is no news.
void checkOwnSignature(File& file, const std::string& slice, bool programSigned) {
  const CodeSignatureCheck& check = file.check;
  InfoDictionary& record = *file.record;
  const std::string lead = sliceLead(record, slice);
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
std::vector<InfoDictionaryRef> entriesLeadingTo(const InfoDictionary& deepInfo, const std::string& key) {
  std::vector<InfoDictionaryRef> entries;
  for (const auto& [loader, value] : deepInfo) {
    const InfoDictionaryRef record = value.dictionary();
    const InfoArrayRef libraries = record ? record->arrayForKey(key::kLibraries) : nullptr;
    if (!libraries) continue;
    for (const InfoValue& item : *libraries)
      if (const InfoDictionaryRef entry = item.dictionary())
        if (const std::string* resolved = entry->stringForKey(key::kResolvedPath); resolved && *resolved == key)
          entries.push_back(entry);
  }
  return entries;
}

// What the main executable's signature decides for the other files of the walk.
void checkAgainstExecutable(InfoDictionary& deepInfo, const File& executable, std::vector<File>& files,
                            const WalkSettings& settings) {
  const CodeSignatureCheck& main = executable.check;
  if (main.team.empty()) return;  // only a team-signed application makes these demands
  const bool validates =
      (main.flags & (kFlagRuntime | kFlagLibraryValidation)) != 0 && !hasEntitlement(main, kDisableLibraryValidation);
  if (hasEntitlement(main, kGetTaskAllow))
    addFinding(*executable.record, Severity::Warning, code::kGetTaskAllow,
               "has the get-task-allow entitlement: notarization refuses it, and it lets other programs debug it");
  const std::string what =
      std::string((main.flags & kFlagRuntime) ? "with the hardened runtime" : "with library validation");
  for (File& file : files) {
    if (&file == &executable || !file.check.read || isSystemFile(file.key, settings)) continue;
    const CodeSignatureCheck& check = file.check;
    if (!check.present || check.team.empty())
      addFinding(*file.record, Severity::Warning, code::kNotTeamSigned,
                 signedAs(check) + ": notarization requires every executable of " + executable.key +
                     " to carry its team's signature");
    if (!validates || check.team == main.team) continue;
    const std::string text =
        signedAs(check) + "; " + executable.key + ", team " + main.team + " " + what + ", does not load it";
    addFinding(*file.record, Severity::Error, code::kLibraryValidation, text);
    for (const InfoDictionaryRef& entry : entriesLeadingTo(deepInfo, file.key))
      addFinding(*entry, Severity::Error, code::kLibraryValidation, text);
  }
}

}  // namespace

void checkSignaturesOfWalk(InfoDictionary& deepInfo, const std::optional<std::string>& executableKey,
                           const WalkSettings& settings) {
  std::vector<File> files;
  for (const auto& [key, value] : deepInfo)
    if (const InfoDictionaryRef record = value.dictionary(); record && isReadObjectFile(key, *record))
      if (isLoadedCode(*record)) files.push_back({key, record, {}, std::nullopt});
  checkInParallel(files, executableKey, settings);
  File* executable = nullptr;
  for (File& file : files)
    if (executableKey && *executableKey == file.key) executable = &file;
  const bool programSigned = executable && executable->check.read && executable->check.present;
  for (File& file : files) {
    if (!file.check.read) continue;
    const InfoDictionaryRef signature = signatureRecord(file.check);
    file.record->setObject(signature, key::kSignature);
    const std::string slice = settings.architecture.value_or(listedSliceOf(*file.record).value_or(""));
    keepInSlice(*file.record, slice, signature);
    if (!isSystemFile(file.key, settings)) checkOwnSignature(file, slice, programSigned);
  }
  if (executable && executable->check.read) checkAgainstExecutable(deepInfo, *executable, files, settings);
  if (!shouldCheckNotarization(executable ? &executable->check : nullptr, settings)) return;
  std::vector<NotarizedFile> judged;
  const NotarizedFile* main = nullptr;
  for (File& file : files)
    if (!isSystemFile(file.key, settings)) judged.push_back({&file.key, file.record.get(), &file.check});
  for (const NotarizedFile& file : judged)
    if (executable && file.key == &executable->key) main = &file;
  addNotarizationFindings(judged, main, settings);
}

}  // namespace obrelle
