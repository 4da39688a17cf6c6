// The findings: what is wrong with the files of one walk and with the libraries they list.
#include "analysis/WalkAnalysis.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "analysis/CanonicalPath.h"
#include "analysis/InstallNames.h"
#include "analysis/LibraryResolution.h"
#include "analysis/SignatureAnalysis.h"
#include "analysis/SliceVersions.h"
#include "analysis/SymbolCheck.h"
#include "analysis/SystemLibraries.h"
#include "foundation/FileManager.h"
#include "foundation/FileRecord.h"
#include "foundation/IntValue.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

constexpr double kOldAfterSeconds = 31622400;  // 366 days
constexpr std::uint64_t kEveryoneMayReadAndRun = 0555;

// A value as findings write it: its text, or "(null)" when it is missing.
std::string textOf(const std::string* value) { return value ? *value : "(null)"; }

bool sameText(const std::string* a, const std::string* b) { return a && b && *a == *b; }

// The record of the first system name "...%c..." present, %c running from A to Z: under the
// system root when there is one, where the walk kept what it found for the name.
InfoDictionaryRef firstLetteredRecord(const InfoDictionary& deepInfo, const std::string& before,
                                      const std::string& after, const std::optional<std::string>& systemRoot) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = before + letter + after;
    if (InfoDictionaryRef record = deepInfo.dictionaryForKey(name)) return record;
    if (!systemRoot) continue;
    std::vector<std::string> tried;
    if (const auto match = findUnderSystemRoot(*systemRoot, name, tried))
      if (InfoDictionaryRef record = deepInfo.dictionaryForKey(match->path)) return record;
  }
  return nullptr;
}

struct References {
  std::optional<InfoDate> creationDate;
  std::optional<std::string> foundationFlags;
  std::optional<std::string> executableBase;
  // The main executable's slice that its record was read from: the process whose loader the
  // platform checks stand in for, and the slice of each library they look at.
  std::optional<std::string> executableSlice;
  // That slice's platforms and their minimum versions, in the same order.
  std::vector<std::string> executablePlatforms;
  std::vector<std::string> executableMinimums;
};

References referencesOf(const InfoDictionary& deepInfo, const std::optional<std::string>& exePath,
                        const std::optional<std::string>& systemRoot) {
  References references;
  if (auto system = firstLetteredRecord(deepInfo, "/usr/lib/libSystem.", ".dylib", systemRoot))
    if (const InfoValue* date = system->valueForKeyPath("attributes.NSFileCreationDate"); date && date->date())
      references.creationDate = *date->date();
  if (auto foundation = firstLetteredRecord(deepInfo, "/System/Library/Frameworks/Foundation.framework/Versions/",
                                            "/Foundation", systemRoot))
    if (const InfoValue* flags = foundation->valueForKeyPath(key::kObjcFlags); flags && flags->string())
      references.foundationFlags = *flags->string();
  references.executableBase = canonicalPathForPath(canonicalPathForPath(exePath));
  if (references.executableBase)
    if (const InfoDictionaryRef executable = deepInfo.dictionaryForKey(*references.executableBase)) {
      references.executableSlice = listedSliceOf(*executable);
      references.executablePlatforms = executable->stringsForKey(key::kPlatform);
      references.executableMinimums = executable->stringsForKey(key::kMinos);
    }
  return references;
}

// Where an install name leads: under the system root for a system name when there is one.
std::optional<std::string> placeOfInstallName(const std::string& id, const WalkSettings& settings) {
  if (settings.systemRoot && isSystemLibraryName(id)) {
    std::vector<std::string> tried;
    const auto match = findUnderSystemRoot(*settings.systemRoot, id, tried);
    return match ? std::optional(match->path) : std::nullopt;
  }
  return canonicalPathForPath(id);
}

void checkIdentity(InfoDictionary& record, const std::string& key, const WalkSettings& settings) {
  const std::string* id = record.stringForKey(key::kId);
  if (id == nullptr || id->starts_with("@")) return;
  if (placeOfInstallName(*id, settings) != key)
    addFinding(record, Severity::Error, code::kIdentity, "library not at it's intended place " + *id);
}

// An absolute rpath to a folder that does not exist here most often names a folder of the
// machine the file was built on: useless, or worse, on the user's machine.
void checkRpaths(InfoDictionary& record) {
  const InfoArrayRef rpaths = record.arrayForKey(key::kRpaths);
  if (!rpaths) return;
  for (const InfoValue& value : *rpaths) {
    const std::string* rpath = value.string();
    if (rpath == nullptr || !isAbsolutePath(*rpath) || isSystemLibraryName(*rpath + "/")) continue;
    if (!FileManager::defaultManager().fileExistsAtPath(*rpath, nullptr))
      addFinding(record, Severity::Warning, code::kRpathMissing, "rpath " + *rpath + " does not exist on this machine");
  }
}

// Files that were never inspected have no attributes, so there is nothing to judge: their
// missing bits and dates would only add false warnings to the error they already carry.
void checkPermissionsAndAge(InfoDictionary& record, const References& references) {
  const InfoDictionaryRef attributes = record.dictionaryForKey(key::kAttributes);
  if (!attributes) return;
  if (const InfoValue* permissions = attributes->objectForKey("NSFilePosixPermissions");
      permissions && permissions->number()) {
    const std::uint64_t bits = permissions->number()->asUnsigned();
    if ((bits & kEveryoneMayReadAndRun) != kEveryoneMayReadAndRun) {
      char octal[32];
      std::snprintf(octal, sizeof octal, "%llo", static_cast<unsigned long long>(bits & UINT_MAX));
      addFinding(record, Severity::Warning, code::kPermissions, std::string("file permissions ") + octal);
    }
  }
  if (!references.creationDate) return;
  if (const InfoValue* created = attributes->objectForKey("NSFileCreationDate"); created && created->date()) {
    const std::chrono::duration<double> age = *references.creationDate - *created->date();
    if (age.count() > kOldAfterSeconds) addFinding(record, Severity::Warning, code::kOldLibrary, "library is old");
  }
}

// A file built for garbage collection where the system's Foundation is not, or the reverse.
// Flags texts too short to hold their "0x" make the test not apply.
void checkGarbageCollection(InfoDictionary& record, const References& references) {
  const InfoValue* flagsValue = record.valueForKeyPath(key::kObjcFlags);
  if (!flagsValue || !flagsValue->string() || !references.foundationFlags) return;
  const std::string& flags = *flagsValue->string();
  const std::string& reference = *references.foundationFlags;
  if (flags.size() < 2 || reference.size() < 2) return;
  if (flags != reference && intValue(std::string_view(reference).substr(2)) == 6 &&
      intValue(std::string_view(flags).substr(0, 2)) == 0)
    addFinding(record, Severity::Warning, code::kGarbageCollection, "garbage collection mish-mash " + flags);
}

// The record an entry leads to. The walk's own resolution decides for the ways that only it
// knows (the rpaths of the load chain, the system root); the others are judged from the
// install name itself, so a library that only the framework search found elsewhere shows.
InfoDictionaryRef targetOf(InfoDictionary& deepInfo, InfoDictionary& entry, const std::string& name,
                           const InfoValue& loader, const References& references) {
  const std::string* foundBy = entry.stringForKey(key::kFoundBy);
  const std::string* resolved = entry.stringForKey(key::kResolvedPath);
  if (foundBy && resolved &&
      (foundBy->starts_with(std::string(foundby::kRpath) + " ") || *foundBy == foundby::kSystemRoot ||
       *foundBy == foundby::kSystemRootStub))
    return deepInfo.dictionaryForKey(*resolved);
  const auto interpreted = interpretedDylibPath(entry, name, &loader, references.executableBase);
  const auto targetKey = canonicalPathForPath(interpreted);
  return targetKey ? deepInfo.dictionaryForKey(*targetKey) : nullptr;
}

constexpr std::uint32_t kCpuArchAbi64 = 0x01000000;
constexpr std::uint32_t kCpuTypePowerPC = 18;

// The processor type of a slice the reader could not name ("cputype N cpusubtype M").
std::optional<std::uint32_t> unnamedCpuType(const std::string& name) {
  constexpr std::string_view kPrefix = "cputype ";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  const std::size_t end = name.find(' ', kPrefix.size());
  const std::string digits = name.substr(kPrefix.size(), end - kPrefix.size());
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return static_cast<std::uint32_t>(std::stoull(digits));
}

// Judged from the names the reader gives slices; arm64_32 is a 32-bit process.
bool is64BitSlice(const std::string& name) {
  if (const auto cputype = unnamedCpuType(name)) return (*cputype & kCpuArchAbi64) != 0;
  return name == "ppc64" || name.starts_with("x86_64") || (name.starts_with("arm64") && name != "arm64_32");
}

bool isPowerPCSlice(const std::string& name) {
  if (const auto cputype = unnamedCpuType(name)) return (*cputype & ~kCpuArchAbi64) == kCpuTypePowerPC;
  return name.starts_with("ppc");
}

// The systems of today run 64-bit processes only, and none since Rosetta left runs PowerPC
// code: a file with no slice they can run loads nowhere a user is likely to be.
void checkWordSize(InfoDictionary& record) {
  if (!isLoadedCode(record)) return;
  const std::vector<std::string> slices = record.stringsForKey(key::kArchitectures);
  if (slices.empty()) return;
  if (std::all_of(slices.begin(), slices.end(), isPowerPCSlice))
    addFinding(record, Severity::Warning, code::k32BitOnly, "PowerPC only: Mac OS X 10.7 and later do not run it");
  else if (std::none_of(slices.begin(), slices.end(), is64BitSlice))
    addFinding(record, Severity::Warning, code::k32BitOnly, "32-bit only: macOS 10.15 and later do not run it");
}

// A library for another platform than the main executable's cannot be loaded into it; one
// that needs a newer system than the executable supports fails on the older systems. Mac
// Catalyst and zippered libraries load into a Mac application, and Mac libraries into a Mac
// Catalyst one. Only the library's slice of the executable's architecture is loaded: a record
// that holds another slice's values only (the tool's own choice of slice) is not judged.
void checkPlatform(InfoDictionary& record, const std::string& key, const References& references) {
  if (references.executablePlatforms.empty() || key == references.executableBase) return;
  const std::optional<SliceVersions> slice = versionsOfSlice(record, references.executableSlice);
  if (!slice || slice->platforms.empty()) return;
  const std::vector<std::string>& platforms = slice->platforms;
  const auto& wanted = references.executablePlatforms;
  auto executableIs = [&](const std::string& p) { return std::find(wanted.begin(), wanted.end(), p) != wanted.end(); };
  bool loadable = false;
  for (const std::string& p : platforms)
    loadable = loadable || executableIs(p) || (p == "maccatalyst" && executableIs("macos")) ||
               (p == "macos" && executableIs("maccatalyst"));
  const std::string& executable = *references.executableBase;
  if (!loadable) {
    addFinding(record, Severity::Error, code::kPlatformMismatch,
               "built for " + platforms.front() + "; " + executable + " is built for " + wanted.front());
    return;
  }
  const std::vector<std::string>& minimums = slice->minimums;
  for (std::size_t i = 0; i < wanted.size() && i < references.executableMinimums.size(); ++i) {
    const auto own = std::find(platforms.begin(), platforms.end(), wanted[i]);
    if (own == platforms.end()) continue;
    const auto index = static_cast<std::size_t>(own - platforms.begin());
    if (index >= minimums.size()) continue;
    const auto needed = versionNumbers(minimums[index]);
    const auto supported = versionNumbers(references.executableMinimums[i]);
    if (needed && supported && *needed > *supported)
      addFinding(record, Severity::Warning, code::kMinosNewer,
                 "needs " + wanted[i] + " " + minimums[index] + " or later; " + executable + " supports " + wanted[i] +
                     " " + references.executableMinimums[i]);
    return;
  }
}

// "an executable", "a bundle": what a file that a library command leads to is, when it is
// code of a kind the loader refuses there; nothing for a library, a stub or what was not read.
const char* notALibrary(const InfoDictionary& target) {
  const std::optional<std::uint64_t> type = fileTypeOf(target);
  if (type == kFileTypeExecutable) return "an executable";
  if (type == kFileTypeBundle) return "a bundle";
  return nullptr;
}

void checkLibraries(InfoDictionary& deepInfo, InfoDictionary& record, const std::string& key,
                    const References& references) {
  const InfoArrayRef libraries = record.arrayForKey(key::kLibraries);
  if (!libraries) return;
  const InfoValue loader(key);
  for (const InfoValue& value : *libraries) {
    const InfoDictionaryRef entry = value.dictionary();
    const std::string* namePointer = entry ? entry->stringForKey(key::kPath) : nullptr;
    if (namePointer == nullptr) continue;
    const std::string name = *namePointer;

    // Nothing here to compare it with: the walk has said so on the library's own row.
    if (const std::string* foundBy = entry->stringForKey(key::kFoundBy);
        foundBy && *foundBy == foundby::kSystemLibraryRule)
      continue;

    const InfoDictionaryRef target = targetOf(deepInfo, *entry, name, loader, references);
    // A file without the walk's slice carries that error itself; it has no versions to compare.
    if (target && target->contains(key::kMissingArchitecture)) continue;
    if (!target) {
      // The program starts without a weakly linked library.
      const bool weak = isWeakLibraryEntry(*entry);
      const Severity severity = weak ? Severity::Warning : Severity::Error;
      const char* code = weak ? code::kWeakMissing : code::kMissingLibrary;
      const std::string note = weak ? " (weak link)" : "";
      addFinding(*entry, severity, code, "Is not at its intended place " + name + note);
      addFinding(record, severity, code, name + " is not at its intended place" + note);
      continue;
    }

    // The loader maps only a dynamic library (or a stub of one) for a library command.
    if (const char* kind = notALibrary(*target)) {
      addFinding(*entry, Severity::Error, code::kNotADylib, std::string("not a dynamic library: ") + kind);
      addFinding(record, Severity::Error, code::kNotADylib,
                 lastPathComponent(name) + " is not a dynamic library: " + kind);
      continue;
    }

    const std::string* linked = entry->stringForKey(key::kVersion);
    const std::string* actual = target->stringForKey(key::kVersion);
    if (sameText(actual, linked)) continue;
    addFinding(*entry, Severity::Comment, code::kVersionDiffers, "actual version:" + textOf(actual));
    addFinding(record, Severity::Comment, code::kVersionDiffers,
               lastPathComponent(name) + " version:" + textOf(linked) + " actual:" + textOf(actual));

    const std::string* required = entry->stringForKey(key::kCompatibility);
    const std::string* offered = target->stringForKey(key::kCompatibility);
    if (sameText(offered, required)) continue;
    addFinding(*entry, Severity::Warning, code::kCompatibilityMismatch, "compatibility mismatch " + textOf(offered));
    addFinding(record, Severity::Warning, code::kCompatibilityMismatch,
               lastPathComponent(name) + " compatibility mismatch " + textOf(required) + " " + textOf(offered));
  }
}

// A record stands for a file that was read: inspected (header or attributes) or a text stub
// (its install name). A name that nothing resolved, or a system library not checked, is kept
// under the name alone and is no file to be a duplicate of.
bool standsForReadFile(const InfoDictionary& record) {
  return record.contains(key::kHeader) || record.contains(key::kAttributes) || record.contains(key::kId);
}

// A system library that was not checked still stands for a file: the system's own copy, which
// a bundled copy of the same name duplicates.
bool isUncheckedSystemLibrary(const InfoDictionary& record) {
  const std::vector<Finding> comments = findingsOf(record, Severity::Comment);
  return std::any_of(comments.begin(), comments.end(),
                     [](const Finding& f) { return f.code == code::kSystemNotChecked; });
}

}  // namespace

void analyseWalk(InfoDictionary& deepInfo, const std::optional<std::string>& exePath, const WalkSettings& settings) {
  const References references = referencesOf(deepInfo, exePath, settings.systemRoot);
  std::map<std::string, InfoDictionaryRef> byName;  // last path component -> first record seen

  // Keys in sorted order, so every run gives the same findings.
  for (const auto& [key, value] : deepInfo) {
    const InfoDictionaryRef record = value.dictionary();
    if (!record) continue;
    checkIdentity(*record, key, settings);

    if (standsForReadFile(*record) || isUncheckedSystemLibrary(*record)) {
      const auto [held, isNew] = byName.emplace(lastPathComponent(key), record);
      if (!isNew)
        addFinding(*record, Severity::Error, code::kDuplicateLibrary,
                   "duplicate library " + textOf(held->second->stringForKey(key::kPath)));
    }

    checkPermissionsAndAge(*record, references);
    checkGarbageCollection(*record, references);
    checkPlatform(*record, key, references);
    checkWordSize(*record);
    checkLibraries(deepInfo, *record, key, references);
    checkRpaths(*record);
  }
  if (settings.checkSymbols) checkSymbolsOfWalk(deepInfo, references.executableBase, settings);
  if (settings.checkSignatures) checkSignaturesOfWalk(deepInfo, references.executableBase, settings);
}

}  // namespace obrelle
