// The deep walk: every file that the dropped paths load, found and inspected once.
#include "analysis/Walk.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>

#include "analysis/CanonicalPath.h"
#include "analysis/FileDatabase.h"
#include "analysis/InspectionPool.h"
#include "analysis/LibraryResolution.h"
#include "analysis/SymbolMemory.h"
#include "analysis/SymbolReadAhead.h"
#include "foundation/FileManager.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"
#include "foundation/Task.h"
#include "inspection/OTool.h"
#include "inspection/ObjectFileSymbols.h"
#include "inspection/TextStub.h"

namespace obrelle {

namespace {

// What stands at a name that no resolution found, in words, and the kind of that finding. A
// path the user gave (input) that does not exist is not a library the loader missed.
Finding notFoundFinding(const std::string& name, bool input) {
  bool isDirectory = false;
  const bool exists = isAbsolutePath(name) && FileManager::defaultManager().fileExistsAtPath(name, &isDirectory);
  if (!exists && input) return {"no such file or folder " + name, code::kInputNotFound};
  if (!exists) return {"file not at it's intended place " + name, code::kMissingLibrary};
  return {name + (isDirectory ? " is a directory" : " is not a mach-o file"), code::kNotMachO};
}

// The record of the file at foundPath, from the cache, or by inspecting the slice of
// architecture (none: the tool's own choice) and keeping it there. alsoRead is shown the
// file's bytes when the inspection read them (OTool::inspectObjectFile).
ConstFileRecordRef foundRecord(const std::string& foundPath, bool isExecutable,
                               const std::optional<std::string>& architecture,
                               const OTool::BytesReader* alsoRead = nullptr) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  const std::string cacheArchitecture = architecture.value_or("");
  if (ConstFileRecordRef cached = cache.infoForPath(foundPath, cacheArchitecture)) return cached;
  const std::optional<FileAttributes> attributes =
      FileManager::defaultManager().attributesOfFileAtPath(foundPath, false);
  const bool regular = mayBeReadAsFile(attributes);

  auto recordRef = std::make_shared<FileRecord>();
  FileRecord& record = *recordRef;
  OTool::Inspection outcome = OTool::Inspection::NotAnObjectFile;
  std::string why;
  try {
    if (regular) outcome = OTool::inspectObjectFile(foundPath, architecture, record, &why, alsoRead);
  } catch (const IncompleteListing& failure) {
    // Not the file's fault, and perhaps not for long (a loaded machine, a network volume):
    // said on the record, and left out of the cache so a later walk tries again.
    record.addFinding(Severity::Error, code::kListingIncomplete, failure.what());
    record.path = foundPath;
    return recordRef;
  }
  switch (outcome) {
    case OTool::Inspection::LacksArchitecture:
      // Which program needs the slice is this walk's business, not the cache's: the finding
      // comes with each walk (see noteMissingArchitecture).
      record.kind = RecordKind::LacksArchitecture;
      record.missingArchitecture = *architecture;
      [[fallthrough]];
    case OTool::Inspection::Inspected:
      if (attributes)
        record.attributes = attributes;
      else
        record.addFinding(Severity::Error, code::kAttributesUnknown, "could not determine file attributes");
      record.isExecutable = isExecutable;
      break;
    case OTool::Inspection::SliceUnreadable:
      record.addFinding(
          Severity::Error, code::kSliceUnreadable,
          "its " + architecture.value_or("chosen") + " slice could not be listed" + (why.empty() ? "" : ": " + why));
      break;
    case OTool::Inspection::NotAnObjectFile:
      record.addFinding(Severity::Error, code::kNotMachO, "is not a mach-o file");
      break;
  }
  record.path = foundPath;
  cache.setInfo(recordRef, foundPath, cacheArchitecture);
  return recordRef;
}

// A file without a slice of the walk's architecture cannot be loaded into that process.
void noteMissingArchitecture(WalkedFile& file, const std::string& key, const std::optional<std::string>& exePath) {
  if (!file.record || !file.record->missingArchitecture) return;
  std::string finding = "has no " + *file.record->missingArchitecture + " slice";
  if (exePath && *exePath != key) finding += ", which " + *exePath + " needs";
  file.addFinding(Severity::Error, code::kArchitectureMissing, finding);
}

// The file behind record as this walk begins it: the record shared, its findings and what it
// lists the walk's own.
WalkedFile walkedFileOf(LibraryKind kind, ConstFileRecordRef record) {
  WalkedFile file;
  file.kind = kind;
  file.findings = record->findings;
  if (record->libraries) {
    file.libraries.emplace();
    file.libraries->reserve(record->libraries->size());
    for (const LibraryEntry& entry : *record->libraries)
      file.libraries->emplace_back(std::shared_ptr<const LibraryEntry>(record, &entry));
  }
  if (record->listedSlice)
    file.slices.push_back({record->listedSlice->architecture, record->listedSlice->buildVersions, nullptr});
  file.record = std::move(record);
  return file;
}

// The record of the text stub at stubPath, which stands for the system name standsFor.
ConstFileRecordRef stubRecord(const std::string& stubPath, const std::string& standsFor) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  if (ConstFileRecordRef cached = cache.infoForPath(stubPath)) return cached;
  auto recordRef = std::make_shared<FileRecord>();
  try {
    textStubInfoOfFile(stubPath, standsFor, *recordRef);
  } catch (const MalformedTextStub& failure) {
    recordRef->addFinding(Severity::Error, code::kMalformedStub, failure.what());
  }
  recordRef->path = stubPath;
  cache.setInfo(recordRef, stubPath);
  return recordRef;
}

// A display tool run as a child keeps a thread waiting on each run: one thread per core.
// Listings made in this process are done before a thread is woken for them, and beyond three
// threads the walk only waits longer on them (1,000 dylibs on 15 cores: 0.046 s on 2 threads,
// 0.050 s on 3, 0.071 s on 4, 0.069 s on 15).
unsigned defaultInspectionThreads() {
  const unsigned machine = InspectionPool::machineThreads();
  return OTool::listsInProcess() ? std::min(machine, 3u) : machine;
}

// One walk: the work list of names still to look at, and what is known of the files found.
class Walk {
 public:
  explicit Walk(const WalkSettings& settings)
      : settings_(settings), pool_(settings.jobs == 0 ? defaultInspectionThreads() : settings.jobs) {}

  WalkResult run(const std::vector<std::string>& paths) {
    if (!paths.empty()) exePath_ = paths.front();
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) workList_.push_back({*it, std::nullopt});

    while (!workList_.empty()) {
      Item item = std::move(workList_.back());
      workList_.pop_back();
      const bool dropped = !item.resolution;
      Resolution resolution =
          dropped ? resolveLibraryName(item.name, contextFor(std::nullopt)) : std::move(*item.resolution);
      const std::string key = resolution.key;
      if (dropped) {
        if (exePath_ == item.name) exePath_ = key;
        if (resolution.kind == LibraryKind::NotFound) {
          stronglyListed_.insert(key);
          inputsNotFound_.insert(key);
        }
      }
      // A file reached again, under another name or from another loader, is the same file.
      if (result_.count(key)) continue;

      WalkedFile& file = result_.emplace(key, makeFile(resolution)).first->second;
      if (file.kind == LibraryKind::NotFound) missing_.emplace(key, MissingName{&file, resolution.lackedBySystemRoot});
      resolveLibrariesOf(file, key);
      reportProgress();
    }
    describeMissingNames();
    return std::move(result_);
  }

 private:
  struct Item {
    std::string name;                      // as dropped, or as a loader lists it
    std::optional<Resolution> resolution;  // none for a dropped path, which is resolved when taken
  };

  void reportProgress() const {
    if (settings_.progress) settings_.progress(result_.size(), workList_.size());
    if (settings_.cancelled != nullptr && settings_.cancelled->load()) throw WalkCancelled();
  }

  ResolutionContext contextFor(const std::optional<std::string>& loaderKey) {
    ResolutionContext context;
    context.loaderKey = loaderKey;
    context.exePath = exePath_;
    context.systemRoot = settings_.systemRoot;
    context.rpathFolders = &rpathFolders_;
    return context;
  }

  WalkedFile makeFile(const Resolution& resolution) {
    WalkedFile file;
    switch (resolution.kind) {
      case LibraryKind::File:
        pool_.waitFor(resolution.key);
        file =
            walkedFileOf(resolution.kind, foundRecord(resolution.key, resolution.isExecutable, settings_.architecture));
        noteMissingArchitecture(file, resolution.key, exePath_);
        break;
      case LibraryKind::TextStub:
        file = walkedFileOf(resolution.kind, stubRecord(resolution.key, resolution.standsFor));
        break;
      case LibraryKind::UncheckedSystemLibrary:
        file.kind = resolution.kind;
        file.name = resolution.key;
        file.addFinding(Severity::Comment, code::kSystemNotChecked, "system library, not on this machine: not checked");
        break;
      case LibraryKind::NotFound:
        file.kind = resolution.kind;
        file.name = resolution.key;
        // Its finding waits for the end of the walk, when it is known whether any file
        // needs it or all of them only link it weakly.
        file.findings = resolution.findings;
        break;
    }
    return file;
  }

  // The files that loaded key, key first, up to the main executable, with their rpaths.
  std::vector<RpathHolder> rpathChainOf(const std::string& key) const {
    std::vector<RpathHolder> chain;
    std::set<std::string> seen;
    std::optional<std::string> current = key;
    while (current && seen.insert(*current).second) {
      chain.push_back({*current, rpathsOf(*current)});
      const auto parent = parentOf_.find(*current);
      current = parent == parentOf_.end() ? std::nullopt : std::optional(parent->second);
    }
    // A file dropped beside the main executable is loaded into its process all the same.
    if (exePath_ && !seen.count(*exePath_)) chain.push_back({*exePath_, rpathsOf(*exePath_)});
    return chain;
  }

  std::vector<std::string> rpathsOf(const std::string& key) const {
    const auto file = result_.find(key);
    if (file == result_.end() || !file->second.record || !file->second.record->rpaths) return {};
    return *file->second.record->rpaths;
  }

  // Resolves every library that the file lists, with the file as the loader, notes on each
  // entry where it led and how, and queues what is new.
  void resolveLibrariesOf(WalkedFile& file, const std::string& key) {
    if (!file.libraries) return;
    ResolutionContext context = contextFor(key);
    bool haveChain = false;
    for (WalkedLibrary& library : *file.libraries) {
      const std::string& name = library.installName();
      if (name.starts_with("@rpath/") && !haveChain) {
        context.rpathChain = rpathChainOf(key);
        haveChain = true;
      }
      Resolution resolution = resolveLibraryName(name, context);
      noteResolution(library, resolution);
      if (resolution.kind == LibraryKind::NotFound && !library.isWeak()) stronglyListed_.insert(resolution.key);
      if (!queued_.insert(resolution.key).second) continue;
      parentOf_.emplace(resolution.key, key);
      if (resolution.kind == LibraryKind::File) inspectAhead(resolution);
      workList_.push_back({name, std::move(resolution)});
    }
  }

  // Puts the file's record into the cache before the walk reaches it, and its symbols, for
  // the symbol check, into the store of symbols read ahead: from the bytes the inspection read,
  // else read apart (a record from the cache, a named tool's listings). Whatever goes wrong is
  // left for the walk and the check to meet again, in their own order.
  void inspectAhead(const Resolution& resolution) {
    const bool symbolsAhead =
        settings_.checkSymbols && settings_.symbolReadAhead &&
        !(settings_.symbolMemory && settings_.symbolMemory->known(resolution.key, settings_.architecture));
    pool_.prefetch(resolution.key,
                   [path = resolution.key, isExecutable = resolution.isExecutable,
                    architecture = settings_.architecture, cancelled = settings_.cancelled,
                    store = symbolsAhead ? settings_.symbolReadAhead : nullptr, exportNames = settings_.listSymbols] {
                     // A cancelled walk ends the tool runs it started ahead too.
                     const Task::CancellationScope sameAsTheWalk(cancelled);
                     bool symbolsRead = false;
                     const OTool::BytesReader readSymbols = [&](std::span<const unsigned char> bytes) {
                       store->put(path, symbolsOfObjectFileBytes(bytes, architecture, true, exportNames));
                       symbolsRead = true;
                     };
                     try {
                       foundRecord(path, isExecutable, architecture, store ? &readSymbols : nullptr);
                       if (store && !symbolsRead && !(cancelled && *cancelled))
                         store->put(path, symbolsOfObjectFile(path, architecture, true, exportNames));
                     } catch (...) {
                     }
                   });
  }

  void noteResolution(WalkedLibrary& library, const Resolution& resolution) {
    library.kind = resolution.kind;
    if (resolution.kind == LibraryKind::NotFound) {
      library.triedPaths = resolution.tried;
      if (resolution.triedLeftOut > 0)
        library.triedPaths.push_back("... and " + std::to_string(resolution.triedLeftOut) + " more");
      return;
    }
    library.resolved = interned(resolution.key);
    library.foundBy = resolution.foundBy;
  }

  // One copy of each key, however many libraries lead to it.
  std::shared_ptr<const std::string> interned(const std::string& key) {
    auto [at, isNew] = keys_.try_emplace(key);
    if (isNew) at->second = std::make_shared<const std::string>(key);
    return at->second;
  }

  // A name that nothing resolved is an error, unless every file that lists it links it weakly:
  // the program then starts without it.
  void describeMissingNames() {
    for (const auto& [key, missing] : missing_) {
      Finding finding = notFoundFinding(key, inputsNotFound_.count(key) > 0);
      if (missing.lackedBySystemRoot) finding.text += " (not in the system root)";
      if (stronglyListed_.count(key))
        missing.file->addFinding(Severity::Error, finding.code, finding.text);
      else
        missing.file->addFinding(Severity::Warning, code::kWeakMissing, finding.text + " (weak link)");
    }
  }

  struct MissingName {
    WalkedFile* file;  // in result_, whose nodes stay where they are
    bool lackedBySystemRoot = false;
  };

  const WalkSettings& settings_;
  WalkResult result_;
  std::vector<Item> workList_;
  std::set<std::string> queued_;                 // keys put on the work list from library entries
  std::map<std::string, std::string> parentOf_;  // key -> the file it was first reached from
  std::map<std::string, MissingName> missing_;   // keys of names that nothing resolved
  std::set<std::string> stronglyListed_;         // of those, the ones some file needs
  std::set<std::string> inputsNotFound_;         // of those, the ones the user gave
  std::optional<std::string> exePath_;
  std::map<std::string, bool> rpathFolders_;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> keys_;
  InspectionPool pool_;  // last, so it stops before the rest of the walk goes
};

}  // namespace

WalkResult walkLibraries(const std::vector<std::string>& paths, const WalkSettings& settings) {
  const Task::CancellationScope toolRuns(settings.cancelled);
  const CanonicalPathMemory oneLookAtEachPath;
  try {
    return Walk(settings).run(paths);
  } catch (const TaskCancelled&) {
    throw WalkCancelled();
  }
}

WalkResult walkLibrariesOfFile(const std::string& path, const WalkSettings& settings) {
  return walkLibraries({path}, settings);
}

}  // namespace obrelle
