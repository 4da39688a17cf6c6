// The dependency analysis: canonical paths, the walk over every library a file loads, and
// the findings about what was found.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/InfoValue.h"

namespace obrelle {

// What a walk and its analysis take besides the paths.
struct WalkSettings {
  // A macOS SDK or a copy of a Mac's system volume: system names are looked up under it.
  // Without one, a system name that is not on this machine is reported as not checked.
  std::optional<std::string> systemRoot;
  // The architecture whose slices are inspected ("arm64", "x86_64", ...); none: the tool's
  // own choice. deepAnalysisOfObjectFiles sets it for each walk; it checks every architecture
  // of the main executable when none is given.
  std::optional<std::string> architecture;
  // Threads that inspect the files the walk has queued, ahead of it: 0 as many as the machine
  // has cores; 1 none, every file inspected when the walk reaches it. The result is the same.
  unsigned jobs = 0;
  // Called on the walking thread after each file's record is made: how many files have a
  // record, and how many names still wait on the work list (some may turn out to be files
  // already seen). Optional.
  std::function<void(std::size_t filesDone, std::size_t namesWaiting)> progress;
  // Looked at after each file's record, and by every run of the display tool while it runs
  // (through Task::CancellationScope, on the walking thread): once it is true, the walk
  // ends with WalkCancelled and keeps nothing. Optional; it must outlive the walk.
  const std::atomic<bool>* cancelled = nullptr;
};

// A walk ended because its settings' cancelled flag was set. Records already put in the file
// info cache stay there; they are complete.
class WalkCancelled : public std::runtime_error {
 public:
  WalkCancelled() : std::runtime_error("the inspection was cancelled") {}
};

class Loader {
 public:
  Loader() = delete;

  // The absolute path of the file that would be inspected for path: links resolved, a
  // bundle replaced by its executable, "." and ".." removed. None when no such file exists
  // or when path is not absolute: a relative name is never looked up in the working folder.
  // isExecutable, when given, learns whether that file may be run (false when there is none).
  static std::optional<std::string> canonicalPathForPath(const std::optional<std::string>& path,
                                                         bool* isExecutable = nullptr);

  // For its lifetime, canonicalPathForPath on this thread answers each path once and then
  // from memory: a walk and its analysis ask about the same names again and again, and take
  // the file system as it was when they began. Nested memories share the outermost one.
  class CanonicalPathMemory {
   public:
    CanonicalPathMemory();
    ~CanonicalPathMemory();
    CanonicalPathMemory(const CanonicalPathMemory&) = delete;
    CanonicalPathMemory& operator=(const CanonicalPathMemory&) = delete;

   private:
    bool outer_;
  };

  // The record of every file that paths load, directly or through other libraries, under
  // its canonical path; a name behind which no file was found is kept under the name itself,
  // with an "error". The first path is the main executable. Raises what the inspection
  // raises for a listing it cannot read, or when the tool cannot be started, and
  // WalkCancelled when settings.cancelled turns true.
  static InfoDictionaryRef deepSharedLibraryInfoOfObjectFiles(const std::vector<std::string>& paths,
                                                              const WalkSettings& settings = {});
  static InfoDictionaryRef deepSharedLibraryInfoOfObjectFile(const std::string& path,
                                                             const WalkSettings& settings = {});

  // The walk and the analysis together, for each architecture of the main executable (or
  // only settings.architecture), merged into one result: a record per file; a finding that
  // holds for some architectures only begins with their names ("arm64: ..."), and a library
  // entry that only some slices list names them under "onlyArchitectures".
  static InfoDictionaryRef deepAnalysisOfObjectFiles(const std::vector<std::string>& paths,
                                                     const WalkSettings& settings = {});

  // The architectures of the file that path stands for: every slice of a universal file, the
  // one of a thin file; none when it is no object file.
  static std::vector<std::string> architecturesOfObjectFile(const std::string& path);

  // Adds errors, warnings and comments to the records of a walk and to their library
  // entries, in place. exePath is the first walked path as given (it may be a bundle).
  static void analyzeDeepSharedLibraryInfo(InfoDictionary& deepInfo, const std::optional<std::string>& exePath,
                                           const WalkSettings& settings = {});
};

}  // namespace obrelle
