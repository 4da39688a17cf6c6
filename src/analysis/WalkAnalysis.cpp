// The findings: what is wrong with the files of one walk and with the libraries they list.
#include "analysis/WalkAnalysis.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "analysis/CanonicalPath.h"
#include "analysis/InstallNames.h"
#include "analysis/LibraryResolution.h"
#include "analysis/SignatureAnalysis.h"
#include "analysis/SymbolCheck.h"
#include "analysis/SystemLibraries.h"
#include "analysis/VersionNumbers.h"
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
std::string textOf(const std::optional<std::string>& value) { return value ? *value : "(null)"; }

// The record of the first system name "...%c..." present, %c running from A to Z: under the
// system root when there is one, where the walk kept what it found for the name.
const FileRecord* firstLetteredRecord(const WalkResult& walk, const std::string& before, const std::string& after,
                                      const std::optional<std::string>& systemRoot) {
  auto recordAt = [&](const std::string& key) -> const FileRecord* {
    const auto found = walk.find(key);
    return found == walk.end() ? nullptr : found->second.record.get();
  };
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = before + letter + after;
    if (walk.count(name)) return recordAt(name);
    if (!systemRoot) continue;
    std::vector<std::string> tried;
    if (const auto match = findUnderSystemRoot(*systemRoot, name, tried))
      if (walk.count(match->path)) return recordAt(match->path);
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

References referencesOf(const WalkResult& walk, const std::optional<std::string>& exePath,
                        const std::optional<std::string>& systemRoot) {
  References references;
  if (const FileRecord* system = firstLetteredRecord(walk, "/usr/lib/libSystem.", ".dylib", systemRoot))
    if (system->attributes) references.creationDate = system->attributes->creationDate;
  if (const FileRecord* foundation = firstLetteredRecord(
          walk, "/System/Library/Frameworks/Foundation.framework/Versions/", "/Foundation", systemRoot))
    references.foundationFlags = foundation->objcFlags;
  references.executableBase = canonicalPathForPath(canonicalPathForPath(exePath));
  if (references.executableBase)
    if (const auto executable = walk.find(*references.executableBase);
        executable != walk.end() && executable->second.record) {
      references.executableSlice = executable->second.listedSlice();
      for (const BuildVersion& version : executable->second.record->buildVersions) {
        references.executablePlatforms.push_back(version.platform);
        references.executableMinimums.push_back(version.minos);
      }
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

void checkIdentity(WalkedFile& file, const std::string& key, const WalkSettings& settings) {
  if (!file.record || !file.record->id || file.record->id->starts_with("@")) return;
  const std::string& id = *file.record->id;
  if (placeOfInstallName(id, settings) != key)
    file.addFinding(Severity::Error, code::kIdentity, "library not at it's intended place " + id);
}

// An absolute rpath to a folder that does not exist here most often names a folder of the
// machine the file was built on: useless, or worse, on the user's machine.
void checkRpaths(WalkedFile& file) {
  if (!file.record || !file.record->rpaths) return;
  for (const std::string& rpath : *file.record->rpaths) {
    if (!isAbsolutePath(rpath) || isSystemLibraryName(rpath + "/")) continue;
    if (!FileManager::defaultManager().fileExistsAtPath(rpath, nullptr))
      file.addFinding(Severity::Warning, code::kRpathMissing, "rpath " + rpath + " does not exist on this machine");
  }
}

// Files that were never inspected have no attributes, so there is nothing to judge: their
// missing bits and dates would only add false warnings to the error they already carry.
void checkPermissionsAndAge(WalkedFile& file, const References& references) {
  if (!file.record || !file.record->attributes) return;
  const FileAttributes& attributes = *file.record->attributes;
  const std::uint64_t bits = attributes.posixPermissions;
  if ((bits & kEveryoneMayReadAndRun) != kEveryoneMayReadAndRun) {
    char octal[32];
    std::snprintf(octal, sizeof octal, "%llo", static_cast<unsigned long long>(bits & UINT_MAX));
    file.addFinding(Severity::Warning, code::kPermissions, std::string("file permissions ") + octal);
  }
  if (!references.creationDate) return;
  const std::chrono::duration<double> age = *references.creationDate - attributes.creationDate;
  if (age.count() > kOldAfterSeconds) file.addFinding(Severity::Warning, code::kOldLibrary, "library is old");
}

// A file built for garbage collection where the system's Foundation is not, or the reverse.
// Flags texts too short to hold their "0x" make the test not apply.
void checkGarbageCollection(WalkedFile& file, const References& references) {
  if (!file.record || !file.record->objcFlags || !references.foundationFlags) return;
  const std::string& flags = *file.record->objcFlags;
  const std::string& reference = *references.foundationFlags;
  if (flags.size() < 2 || reference.size() < 2) return;
  if (flags != reference && intValue(std::string_view(reference).substr(2)) == 6 &&
      intValue(std::string_view(flags).substr(0, 2)) == 0)
    file.addFinding(Severity::Warning, code::kGarbageCollection, "garbage collection mish-mash " + flags);
}

// The record an entry leads to. The walk's own resolution decides for the ways that only it
// knows (the rpaths of the load chain, the system root); the others are judged from the
// install name itself, so a library that only the framework search found elsewhere shows.
const WalkedFile* targetOf(const WalkResult& walk, WalkedLibrary& library, const std::string& loaderKey,
                           const References& references) {
  auto fileAt = [&](const std::optional<std::string>& key) -> const WalkedFile* {
    const auto found = key ? walk.find(*key) : walk.end();
    return found == walk.end() ? nullptr : &found->second;
  };
  if (library.foundBy && (library.foundBy->how == HowFound::Rpath || library.foundBy->how == HowFound::SystemRoot ||
                          library.foundBy->how == HowFound::SystemRootStub))
    return fileAt(library.resolvedPath());
  const auto interpreted =
      interpretedDylibPath(library.findings, library.installName(), loaderKey, references.executableBase);
  return fileAt(canonicalPathForPath(interpreted));
}

constexpr std::uint32_t kCpuArchAbi64 = 0x01000000;
constexpr std::uint32_t kCpuTypePowerPC = 18;

// arm64_32 (its own ABI bit) is a 32-bit process.
bool is64BitSlice(const CpuType& slice) { return (slice.cputype & kCpuArchAbi64) != 0; }

bool isPowerPCSlice(const CpuType& slice) { return (slice.cputype & ~kCpuArchAbi64) == kCpuTypePowerPC; }

// The systems of today run 64-bit processes only, and none since Rosetta left runs PowerPC
// code: a file with no slice they can run loads nowhere a user is likely to be.
void checkWordSize(WalkedFile& file) {
  if (!file.isLoadedCode()) return;
  const std::vector<CpuType>& slices = file.record->sliceTypes;
  if (slices.empty()) return;
  if (std::all_of(slices.begin(), slices.end(), isPowerPCSlice))
    file.addFinding(Severity::Warning, code::k32BitOnly, "PowerPC only: Mac OS X 10.7 and later do not run it");
  else if (std::none_of(slices.begin(), slices.end(), is64BitSlice))
    file.addFinding(Severity::Warning, code::k32BitOnly, "32-bit only: macOS 10.15 and later do not run it");
}

// A library for another platform than the main executable's cannot be loaded into it; one
// that needs a newer system than the executable supports fails on the older systems. Mac
// Catalyst and zippered libraries load into a Mac application, and Mac libraries into a Mac
// Catalyst one. Only the library's slice of the executable's architecture is loaded: a record
// that holds another slice's values only (the tool's own choice of slice) is not judged.
void checkPlatform(WalkedFile& file, const std::string& key, const References& references) {
  if (references.executablePlatforms.empty() || key == references.executableBase) return;
  const std::optional<std::vector<BuildVersion>> slice = file.buildVersionsOfSlice(references.executableSlice);
  if (!slice || slice->empty()) return;
  std::vector<std::string> platforms, minimums;
  for (const BuildVersion& version : *slice) {
    platforms.push_back(version.platform);
    minimums.push_back(version.minos);
  }
  const auto& wanted = references.executablePlatforms;
  auto executableIs = [&](const std::string& p) { return std::find(wanted.begin(), wanted.end(), p) != wanted.end(); };
  bool loadable = false;
  for (const std::string& p : platforms)
    loadable = loadable || executableIs(p) || (p == "maccatalyst" && executableIs("macos")) ||
               (p == "macos" && executableIs("maccatalyst"));
  const std::string& executable = *references.executableBase;
  if (!loadable) {
    file.addFinding(Severity::Error, code::kPlatformMismatch,
                    "built for " + platforms.front() + "; " + executable + " is built for " + wanted.front());
    return;
  }
  for (std::size_t i = 0; i < wanted.size() && i < references.executableMinimums.size(); ++i) {
    const auto own = std::find(platforms.begin(), platforms.end(), wanted[i]);
    if (own == platforms.end()) continue;
    const auto index = static_cast<std::size_t>(own - platforms.begin());
    if (index >= minimums.size()) continue;
    const auto needed = versionNumbers(minimums[index]);
    const auto supported = versionNumbers(references.executableMinimums[i]);
    if (needed && supported && *needed > *supported)
      file.addFinding(Severity::Warning, code::kMinosNewer,
                      "needs " + wanted[i] + " " + minimums[index] + " or later; " + executable + " supports " +
                          wanted[i] + " " + references.executableMinimums[i]);
    return;
  }
}

// "an executable", "a bundle": what a file that a library command leads to is, when it is
// code of a kind the loader refuses there; nothing for a library, a stub or what was not read.
const char* notALibrary(const WalkedFile& target) {
  if (!target.record) return nullptr;
  const std::optional<std::uint64_t> type = target.record->fileType();
  if (type == kFileTypeExecutable) return "an executable";
  if (type == kFileTypeBundle) return "a bundle";
  return nullptr;
}

void checkLibraries(const WalkResult& walk, WalkedFile& file, const std::string& key, const References& references) {
  if (!file.libraries) return;
  for (WalkedLibrary& library : *file.libraries) {
    const std::string& name = library.installName();
    // Nothing here to compare it with: the walk has said so on the library's own row.
    if (library.foundBy && library.foundBy->how == HowFound::SystemLibraryRule) continue;

    const WalkedFile* target = targetOf(walk, library, key, references);
    // A file without the walk's slice carries that error itself; it has no versions to compare.
    if (target && target->lacksArchitecture()) continue;
    if (!target) {
      // The program starts without a weakly linked library.
      const bool weak = library.isWeak();
      const Severity severity = weak ? Severity::Warning : Severity::Error;
      const char* code = weak ? code::kWeakMissing : code::kMissingLibrary;
      const std::string note = weak ? " (weak link)" : "";
      addFinding(library.findings, severity, code, "Is not at its intended place " + name + note);
      file.addFinding(severity, code, name + " is not at its intended place" + note);
      continue;
    }

    // The loader maps only a dynamic library (or a stub of one) for a library command.
    if (const char* kind = notALibrary(*target)) {
      addFinding(library.findings, Severity::Error, code::kNotADylib, std::string("not a dynamic library: ") + kind);
      file.addFinding(Severity::Error, code::kNotADylib,
                      lastPathComponent(name) + " is not a dynamic library: " + kind);
      continue;
    }

    const std::string& linked = library.entry->currentVersion;
    const std::optional<std::string> actual = target->record ? target->record->version : std::nullopt;
    if (actual == linked) continue;
    addFinding(library.findings, Severity::Comment, code::kVersionDiffers, "actual version:" + textOf(actual));
    file.addFinding(Severity::Comment, code::kVersionDiffers,
                    lastPathComponent(name) + " version:" + linked + " actual:" + textOf(actual));

    const std::string& required = library.entry->compatibilityVersion;
    const std::optional<std::string> offered = target->record ? target->record->compatibility : std::nullopt;
    if (offered == required) continue;
    addFinding(library.findings, Severity::Warning, code::kCompatibilityMismatch,
               "compatibility mismatch " + textOf(offered));
    file.addFinding(Severity::Warning, code::kCompatibilityMismatch,
                    lastPathComponent(name) + " compatibility mismatch " + required + " " + textOf(offered));
  }
}

// A record stands for a file that was read: inspected (header or attributes) or a text stub
// (its install name). A name that nothing resolved is kept under the name alone and is no
// file to be a duplicate of; a system library that was not checked still stands for the
// system's own copy, which a bundled copy of the same name duplicates.
bool standsForAFile(const WalkedFile& file) {
  if (file.kind == LibraryKind::UncheckedSystemLibrary) return true;
  return file.record && (file.record->header || file.record->attributes || file.record->id);
}

}  // namespace

void analyseWalk(WalkResult& walk, const std::optional<std::string>& exePath, const WalkSettings& settings) {
  const References references = referencesOf(walk, exePath, settings.systemRoot);
  std::map<std::string, const WalkedFile*> byName;  // last path component -> first file seen

  // Keys in sorted order, so every run gives the same findings.
  for (auto& [key, file] : walk) {
    checkIdentity(file, key, settings);

    if (standsForAFile(file)) {
      const auto [held, isNew] = byName.emplace(lastPathComponent(key), &file);
      if (!isNew)
        file.addFinding(Severity::Error, code::kDuplicateLibrary, "duplicate library " + held->second->path());
    }

    checkPermissionsAndAge(file, references);
    checkGarbageCollection(file, references);
    checkPlatform(file, key, references);
    checkWordSize(file);
    checkLibraries(walk, file, key, references);
    checkRpaths(file);
  }
  if (settings.checkSymbols) checkSymbolsOfWalk(walk, references.executableBase, settings);
  if (settings.checkSignatures) checkSignaturesOfWalk(walk, references.executableBase, settings);
}

}  // namespace obrelle
