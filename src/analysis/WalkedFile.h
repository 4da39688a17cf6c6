// What a walk and its checks know of each file they reached, as typed fields: the file's
// record, shared with the file info cache and never copied, and beside it what this walk
// found. walkResultDictionary (WalkResultDictionary.h) gives the dictionary the reports and
// the window read.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/FileRecord.h"
#include "foundation/Records.h"
#include "inspection/CodeSignatureCheck.h"

namespace obrelle {

// What a walk made of a name: the ways of LibraryResolution end in one of these.
enum class LibraryKind {
  File,                    // a file on this machine, or under the system root, to inspect
  TextStub,                // a text-based stub under the system root
  UncheckedSystemLibrary,  // a system name not on this machine, and no system root to check it
  NotFound,
};

// The way the walk found the file behind a listed name, in the order it tries them.
enum class HowFound {
  Path,               // the name itself
  FrameworkSearch,    // the loader's fallback search for a framework
  ExecutablePath,     // "@executable_path"
  LoaderPath,         // "@loader_path"
  Rpath,              // "@rpath", through one of the load chain's rpaths
  SystemRoot,         // a system name, under the system root
  SystemRootStub,     // a system name, as a text stub under the system root
  SystemLibraryRule,  // a system name not on this machine: taken as the system's, unchecked
};

struct FoundBy {
  FoundBy() = default;
  explicit FoundBy(HowFound way, std::string rpathUsed = {}) : how(way), rpath(std::move(rpathUsed)) {}

  HowFound how = HowFound::Path;
  std::string rpath;  // the rpath used, as written, for HowFound::Rpath
  bool operator==(const FoundBy&) const = default;
};

// "path", "framework search", "@rpath @loader_path/../lib", ...: how "foundBy" shows it.
std::string foundByText(const FoundBy& foundBy);

// One import or export a file's symbols list (key::kImports, kExports, kMissingSymbols).
struct SymbolItem {
  std::string symbol;                  // the raw name
  std::optional<std::string> library;  // as the file lists it, for an import
  bool weak = false;
  std::optional<std::string> architecture;  // of the walk, when one was walked
};

// A file's code signature, as the record shows it (key::kSignature).
struct SignatureSummary {
  SignatureKind kind = SignatureKind::Unsigned;
  std::uint32_t flags = 0;  // of the primary code directory; signatureFlagNames names them
  std::string summary;      // "ad hoc", "team ABCDE12345", a certificate's name, ...
  std::string identifier;
  std::string team;
  std::vector<std::string> entitlements;
  std::optional<std::uint64_t> pages, pagesDiffering;  // when a signature is present
  // When a certificate signed it: the signer's problem, or what it says.
  struct Signer {
    std::string problem;
    std::string authority;
    std::optional<std::string> signingTime, timestamp;
    bool chainVerified = false;
    std::vector<std::string> chain;
  };
  std::shared_ptr<const Signer> signer;  // apart: most code is signed without a certificate
};

// The values of one slice of a universal file, kept under its architecture (key::kSlices).
struct WalkedSlice {
  std::string architecture;
  std::vector<BuildVersion> buildVersions;
  std::shared_ptr<const SignatureSummary> signature;
};

// A library that a walked file lists, and where the walk found it.
struct WalkedLibrary {
  WalkedLibrary() = default;
  explicit WalkedLibrary(std::shared_ptr<const LibraryEntry> listed) : entry(std::move(listed)) {}

  // The entry as listed; it shares the record that lists it.
  std::shared_ptr<const LibraryEntry> entry;
  LibraryKind kind = LibraryKind::NotFound;
  std::optional<FoundBy> foundBy;  // none when nothing was found
  // The key of its record, when found; shared by every library that leads to that record.
  std::shared_ptr<const std::string> resolved;
  // Where it was looked for, when nothing was found: up to kMostTriedPathsKept paths, then
  // "... and N more".
  std::vector<std::string> triedPaths;
  std::vector<Finding> findings;
  // The architectures whose slices list it, when only some of the walked ones do.
  std::optional<std::vector<std::string>> onlyArchitectures;

  const std::string& installName() const { return entry->installName; }
  // The key of the record it leads to: where it was found, else its install name.
  const std::string& recordKey() const { return foundBy ? resolvedPath() : entry->installName; }
  // Where it was found; empty when it was not.
  const std::string& resolvedPath() const;
  // Whether it comes from LC_LOAD_WEAK_DYLIB: the program starts without it.
  bool isWeak() const;
};

struct WalkedFile {
  LibraryKind kind = LibraryKind::NotFound;
  // Of a file or a stub; none for a system name not checked or a name that led nowhere.
  ConstFileRecordRef record;
  // The name itself, for a system name not checked or a name that led nowhere.
  std::string name;
  // The record's own findings, then this walk's; each severity's in the order found.
  std::vector<Finding> findings;
  // What the record lists, each as this walk resolved it; none when it lists nothing.
  std::optional<std::vector<WalkedLibrary>> libraries;
  // The slices of a universal file that a walk listed, by architecture.
  std::vector<WalkedSlice> slices;
  std::shared_ptr<const SignatureSummary> signature;
  std::vector<SymbolItem> missingSymbols;
  // Every import and export, when the walk was asked to list them.
  std::optional<std::vector<SymbolItem>> imports, exports;

  // The record's path, or the name itself when there is no record.
  const std::string& path() const { return record ? record->path : name; }
  void addFinding(Severity severity, std::string_view code, std::string text);
  // A Mach-O file that was read for the walk's slice: no stub, no name that nothing resolved,
  // no file without the slice.
  bool isReadObjectFile() const;
  // Whether it is code that a loader loads: a program, a dynamic library or a plug-in.
  bool isLoadedCode() const { return record && record->isLoadedCode(); }
  bool lacksArchitecture() const { return record && record->kind == RecordKind::LacksArchitecture; }
  // The values of its slice of architecture: the record's own when they were read from that
  // slice (or the record names no slice, or none is asked for), else what slices holds.
  std::optional<std::vector<BuildVersion>> buildVersionsOfSlice(const std::optional<std::string>& architecture) const;
  // The architecture of the slice its record's own values were read from, as its header names it.
  std::optional<std::string> listedSlice() const;
};

// The findings of the file and of its libraries, as the counts of a report take them: one file.
FindingCounts findingCountsOf(const WalkedFile& file);

// The same over every file of a result.
FindingCounts findingCountsOf(const std::map<std::string, WalkedFile>& files);

// Whether a finding counts: no rule accepted it and no baseline holds it.
inline bool isCounted(const Finding& finding) { return !finding.ignored && !finding.inBaseline; }
// The worst counted finding's severity; None for none.
Severity worstSeverity(const std::vector<Finding>& findings);
// The same over the file and its libraries.
Severity worstSeverityOf(const WalkedFile& file);

// Every file a walk reached, under its key: the canonical path of a file, the name itself
// for one not found or a system library not checked. Keys in order, so every run gives the
// same findings.
using WalkResult = std::map<std::string, WalkedFile>;

// How a file's name, or a text naming one, is shown: a file of an archive under the
// archive's name.
using ShownName = std::function<std::string(const std::string&)>;
// text as shown; none shows it as it is.
inline std::string shownBy(const ShownName& shown, const std::string& text) { return shown ? shown(text) : text; }

}  // namespace obrelle
