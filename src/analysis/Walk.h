// The walk over every library that some files load, directly or through other libraries.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/WalkedFile.h"

namespace obrelle {

class SignatureMemory;
class SymbolMemory;
class SymbolReadAhead;
struct PackageRequirements;

// What a walk and its analysis take besides the paths.
struct WalkSettings {
  // A macOS SDK or a copy of a Mac's system volume: system names are looked up under it.
  // Without one, a system name that is not on this machine is reported as not checked.
  std::optional<std::string> systemRoot;
  // The architecture whose slices are inspected ("arm64", "x86_64", ...); none: the tool's
  // own choice. inspectProgram sets it for each walk; it checks every architecture of
  // the main executable when none is given.
  std::optional<std::string> architecture;
  // Threads that inspect the files the walk has queued, ahead of it, and that run the checks:
  // 0 as many as the machine has cores (inspecting ahead, at most three where the listings are
  // made in this process); 1 none, every file inspected when the walk reaches it. The result
  // is the same.
  unsigned jobs = 0;
  // Called on the walking thread after each file's record is made: how many files have a
  // record, and how many names still wait on the work list (some may turn out to be files
  // already seen). Optional.
  std::function<void(std::size_t filesDone, std::size_t namesWaiting)> progress;
  // Looked at after each file's record, and by every run of the display tool while it runs
  // (through Task::CancellationScope, on the walking thread): once it is true, the walk
  // ends with WalkCancelled and keeps nothing. Optional; it must outlive the walk.
  const std::atomic<bool>* cancelled = nullptr;
  // Whether the analysis checks that every imported symbol is exported where the loader
  // looks for it. It reads every file's symbols once more: off, a walk costs what it did.
  bool checkSymbols = true;
  // Whether the check also writes every file's imports and exports into its record.
  bool listSymbols = false;
  // Where the walk's threads put the symbols they read ahead of the check, when the check is
  // on; the check takes them from there. Optional; it must outlive the walk and its analysis.
  SymbolReadAhead* symbolReadAhead = nullptr;
  // Whether the analysis reads each file's code signature, checks its hashes and judges what
  // the main executable's signature lets it load.
  bool checkSignatures = true;
  // Whether the signature check also judges every file as the notary service would. Without
  // it, it does so when the main executable is signed with a Developer ID certificate.
  bool checkNotarization = false;
  // What the wheels and npm packages that hold the walked files promise of them
  // (analysis/PackageRequirements.h), found once for each archive or folder they came from;
  // each Mach-O file in one is judged against it. Optional.
  std::shared_ptr<const PackageRequirements> packageRequirements;
  // Where a run over many programs keeps each file's signature check, so that a library the
  // programs share is hashed once. Optional; it must outlive the walks that use it.
  SignatureMemory* signatureMemory = nullptr;
  // Where such a run keeps each file's symbols, for the symbol check of every program that
  // reaches the file. Optional; it must outlive the walks that use it.
  SymbolMemory* symbolMemory = nullptr;
  // Called with what the user is to be told that is no finding of a file (an ignore file
  // passed over, for one). Optional; called on the thread that runs the inspection.
  std::function<void(const std::string& message)> notice;
};

// A walk ended because its settings' cancelled flag was set. Records already put in the file
// info cache stay there; they are complete.
class WalkCancelled : public std::runtime_error {
 public:
  WalkCancelled() : std::runtime_error("the inspection was cancelled") {}
};

// Every file that paths load, directly or through other libraries, under its canonical
// path; a name behind which no file was found is kept under the name itself, with an error. The first path is the main
// executable. Raises what the inspection raises for a listing it cannot read, or when the tool cannot be started, and
// WalkCancelled when settings.cancelled turns true.
WalkResult walkLibraries(const std::vector<std::string>& paths, const WalkSettings& settings = {});
WalkResult walkLibrariesOfFile(const std::string& path, const WalkSettings& settings = {});

}  // namespace obrelle
