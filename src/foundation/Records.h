// The one vocabulary of the records that the inspection makes and the analysis, the reports
// and the window read: their keys, the severities of a finding and their order, the code of
// each kind of finding, and one walk over every record and library entry of a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/InfoValue.h"

namespace obrelle {

// The keys of a file's record and of the library entries in its "libraries". The attribute
// and Info.plist keys inside them are the platform's own ("NSFilePosixPermissions").
namespace key {
inline constexpr const char kPath[] = "path";
inline constexpr const char kLibraries[] = "libraries";
inline constexpr const char kId[] = "id";
inline constexpr const char kVersion[] = "version";
inline constexpr const char kCompatibility[] = "compatibility";
inline constexpr const char kAttributes[] = "attributes";
inline constexpr const char kHeader[] = "header";
inline constexpr const char kObjc[] = "objc";
inline constexpr const char kObjcFlags[] = "objc.flags";
inline constexpr const char kRpaths[] = "rpaths";
inline constexpr const char kResolvedPath[] = "resolvedPath";
inline constexpr const char kFoundBy[] = "foundBy";
inline constexpr const char kTriedPaths[] = "triedPaths";
inline constexpr const char kArchitectures[] = "architectures";
inline constexpr const char kPlatform[] = "platform";
inline constexpr const char kMinos[] = "minos";
inline constexpr const char kSdk[] = "sdk";
// A universal file's "platform", "minos" and "sdk" of each slice listed, by architecture.
inline constexpr const char kSlices[] = "slices";
inline constexpr const char kMissingArchitecture[] = "missingArchitecture";
inline constexpr const char kOnlyArchitectures[] = "onlyArchitectures";
inline constexpr const char kIsExecutable[] = "isExecutable";
inline constexpr const char kError[] = "error";
inline constexpr const char kWarning[] = "warning";
inline constexpr const char kComment[] = "comment";
// Findings that an ignore rule accepted: a list of {"severity", "code", "text"}, kept out of
// the severities' keys so that nothing counts them as findings.
inline constexpr const char kIgnored[] = "ignored";
// Findings that a baseline holds (--baseline): the same shape as "ignored", and out of the
// counts too, but still shown, as existing rather than new.
inline constexpr const char kInBaseline[] = "baseline";
// Imports that the symbol check did not find: a list of {"symbol" (the raw name), "library"
// (as the file lists it), "weak" (true when weak), "architecture" (when one was walked)}.
inline constexpr const char kMissingSymbols[] = "missingSymbols";
// Every import, in the same shape, and every export ({"symbol", "architecture"}), when asked for.
inline constexpr const char kImports[] = "imports";
inline constexpr const char kExports[] = "exports";
// A file's code signature: {"kind", "summary", "identifier", "team", "flags", "entitlements",
// "pages", "pagesDiffering"}, those that apply; when a certificate signed it, "authority",
// "signingTime", "timestamp", "chainVerified" and "chain" (or "signerProblem").
inline constexpr const char kSignature[] = "signature";
}  // namespace key

// Worse kinds compare greater.
enum class Severity { None, Comment, Warning, Error };

// The severities a finding may have, worst first: the order in which findings are shown.
inline constexpr Severity kFindingSeverities[] = {Severity::Error, Severity::Warning, Severity::Comment};

// "error", "warning", "comment": the key that holds the findings of a severity, and its name
// wherever one is shown. Empty for Severity::None.
const char* severityKey(Severity severity);
// The severity whose findings key is key; None for any other key.
Severity severityForKey(std::string_view key);
// "errorCodes", "warningCodes", "commentCodes": the codes of the findings under
// severityKey(severity), in the same shape and order (one finding: a string; several: a list).
std::string findingCodesKey(Severity severity);

// One stable code for each kind of finding: what a user searches for, explains and ignores.
// A code never changes once shipped.
namespace code {
inline constexpr const char kMissingLibrary[] = "missing-library";
inline constexpr const char kWeakMissing[] = "weak-missing";
inline constexpr const char kIdentity[] = "identity";
inline constexpr const char kPermissions[] = "permissions";
inline constexpr const char kOldLibrary[] = "old-library";
inline constexpr const char kDuplicateLibrary[] = "duplicate-library";
inline constexpr const char kVersionDiffers[] = "version-differs";
inline constexpr const char kCompatibilityMismatch[] = "compatibility-mismatch";
inline constexpr const char kGarbageCollection[] = "garbage-collection";
inline constexpr const char kSystemNotChecked[] = "system-not-checked";
inline constexpr const char kArchitectureMissing[] = "architecture-missing";
inline constexpr const char kSliceUnreadable[] = "slice-unreadable";
inline constexpr const char kPlatformMismatch[] = "platform-mismatch";
inline constexpr const char kMinosNewer[] = "minos-newer";
inline constexpr const char kRpathMissing[] = "rpath-missing";
inline constexpr const char kPrefixUndetermined[] = "prefix-undetermined";
inline constexpr const char kNotMachO[] = "not-macho";
inline constexpr const char kAttributesUnknown[] = "attributes-unknown";
inline constexpr const char kListingIncomplete[] = "listing-incomplete";
inline constexpr const char kMalformedStub[] = "malformed-stub";
inline constexpr const char k32BitOnly[] = "32-bit-only";
inline constexpr const char kSymbolMissing[] = "symbol-missing";
inline constexpr const char kWeakSymbolMissing[] = "weak-symbol-missing";
inline constexpr const char kSymbolsLookedUp[] = "symbols-looked-up";
inline constexpr const char kSymbolOrdinalInvalid[] = "symbol-ordinal-invalid";
inline constexpr const char kSymbolsUnreadable[] = "symbols-unreadable";
inline constexpr const char kUnsigned[] = "unsigned";
inline constexpr const char kChangedAfterSigning[] = "changed-after-signing";
inline constexpr const char kSealUnreadable[] = "seal-unreadable";
inline constexpr const char kSealObsolete[] = "seal-obsolete";
inline constexpr const char kLibraryValidation[] = "library-validation";
inline constexpr const char kNotTeamSigned[] = "not-team-signed";
inline constexpr const char kGetTaskAllow[] = "get-task-allow";
inline constexpr const char kInputNotFound[] = "input-not-found";
inline constexpr const char kNotADylib[] = "not-a-dylib";
inline constexpr const char kNotarizationCertificate[] = "notarization-certificate";
inline constexpr const char kNotarizationTimestamp[] = "notarization-timestamp";
inline constexpr const char kNotarizationHardenedRuntime[] = "notarization-hardened-runtime";
inline constexpr const char kNotarizationGetTaskAllow[] = "notarization-get-task-allow";
inline constexpr const char kNotarizationSdk[] = "notarization-sdk";
inline constexpr const char kNotarizationDigest[] = "notarization-digest";
inline constexpr const char kNotarizationTicket[] = "notarization-ticket";
inline constexpr const char kWheelTagArchitecture[] = "wheel-tag-architecture";
inline constexpr const char kWheelTagMinos[] = "wheel-tag-minos";
inline constexpr const char kNpmCpuArchitecture[] = "npm-cpu-architecture";
// Every code above: what a reader of codes (an ignore list, an explanation) may meet.
inline constexpr const char* kAll[] = {kMissingLibrary,
                                       kWeakMissing,
                                       kIdentity,
                                       kPermissions,
                                       kOldLibrary,
                                       kDuplicateLibrary,
                                       kVersionDiffers,
                                       kCompatibilityMismatch,
                                       kGarbageCollection,
                                       kSystemNotChecked,
                                       kArchitectureMissing,
                                       kSliceUnreadable,
                                       kPlatformMismatch,
                                       kMinosNewer,
                                       kRpathMissing,
                                       kPrefixUndetermined,
                                       kNotMachO,
                                       kAttributesUnknown,
                                       kListingIncomplete,
                                       kMalformedStub,
                                       k32BitOnly,
                                       kSymbolMissing,
                                       kWeakSymbolMissing,
                                       kSymbolsLookedUp,
                                       kSymbolOrdinalInvalid,
                                       kSymbolsUnreadable,
                                       kUnsigned,
                                       kChangedAfterSigning,
                                       kSealUnreadable,
                                       kSealObsolete,
                                       kLibraryValidation,
                                       kNotTeamSigned,
                                       kGetTaskAllow,
                                       kInputNotFound,
                                       kNotADylib,
                                       kNotarizationCertificate,
                                       kNotarizationTimestamp,
                                       kNotarizationHardenedRuntime,
                                       kNotarizationGetTaskAllow,
                                       kNotarizationSdk,
                                       kNotarizationDigest,
                                       kNotarizationTicket,
                                       kWheelTagArchitecture,
                                       kWheelTagMinos,
                                       kNpmCpuArchitecture};
}  // namespace code

// The one way a finding is written: its text under severityKey(severity) and its code, at the
// same place, under findingCodesKey(severity), each with the multi-value add.
void addFinding(InfoDictionary& item, Severity severity, std::string_view code, std::string text);

// One finding: what is wrong, its stable code, how bad it is, and whether an ignore rule
// accepted it or a baseline holds it.
struct Finding {
  std::string text;
  std::string code;
  Severity severity = Severity::None;
  bool ignored = false;
  bool inBaseline = false;  // held by the baseline the run was given: shown, not counted
};
// The one way a finding is added to a list of them.
void addFinding(std::vector<Finding>& findings, Severity severity, std::string_view code, std::string text);
// The texts of item's findings of one severity, and their codes in the same order. An item
// written before codes existed has none: each code is then empty.
std::vector<Finding> findingsOf(const InfoDictionary& item, Severity severity);

// Whether a record is of code that a loader loads: a program, a dynamic library or a plug-in
// (MH_EXECUTE, MH_DYLIB, MH_BUNDLE); not an object file, a debug companion or the like, which
// the checks of what runs do not judge.
bool isLoadedCode(const InfoDictionary& record);

// The record's Mach-O file type (MH_EXECUTE, ...) as a number; none when its header was not
// listed or the field is not a number.
std::optional<std::uint64_t> fileTypeOf(const InfoDictionary& record);

// The worst finding of one record or library entry.
Severity severityOfItem(const InfoDictionary& item);

// Calls visit(key, record, nullptr) for each record of a result (keys in order), and after each
// record visit(key, record, &entry) for each of its library entries, in list order.
template <typename Visit>
void forEachRecordAndEntry(const InfoDictionary& result, Visit&& visit) {
  for (const auto& [recordKey, value] : result) {
    const InfoDictionaryRef record = value.dictionary();
    if (!record) continue;
    visit(recordKey, *record, static_cast<const InfoDictionary*>(nullptr));
    if (const InfoArrayRef libraries = record->arrayForKey(key::kLibraries))
      for (const InfoValue& entry : *libraries)
        if (const InfoDictionaryRef e = entry.dictionary()) visit(recordKey, *record, e.get());
  }
}

// The worst finding anywhere in a result: every record and every library entry.
Severity worstSeverityOf(const InfoDictionary& result);

// How many findings of each severity some items hold.
struct FindingCounts {
  std::size_t files = 0, errors = 0, warnings = 0, comments = 0;
  std::size_t ignored = 0;     // findings moved under "ignored"; in none of the other counts
  std::size_t inBaseline = 0;  // findings moved under "baseline"; in none of the other counts
  // Counts the findings of one record or library entry (not the entries of a record).
  void addItem(const InfoDictionary& item);
  // Adds other's counts, as a run totals its programs'.
  FindingCounts& operator+=(const FindingCounts& other);
};
// The records of a result and the findings of every record and library entry.
FindingCounts countFindings(const InfoDictionary& result);

}  // namespace obrelle
