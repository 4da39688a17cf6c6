// Where an install name leads, and how: the ways of the walk in their order, each candidate
// path that was looked at, and the findings of a name that nothing resolved.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/WalkedFile.h"

namespace obrelle {

// The LC_RPATH entries of one file of a load chain.
struct RpathHolder {
  std::string key;                  // the file's canonical path: "@loader_path" in its rpaths
  std::vector<std::string> rpaths;  // in the file's order, as written
};

struct ResolutionContext {
  std::optional<std::string> loaderKey;  // the file whose list holds the name; none for a dropped path
  std::optional<std::string> exePath;    // the base of "@executable_path"
  // For "@rpath/" names: the file that lists the name first, then the file that loaded it,
  // and so on up to the main executable.
  std::vector<RpathHolder> rpathChain;
  std::optional<std::string> systemRoot;
  // Whether each rpath folder met so far in the walk is a folder. Deep load chains ask about
  // the same folders again and again; none: every question goes to the file system.
  std::map<std::string, bool>* rpathFolders = nullptr;
};

// A name that a deep chain of rpaths does not resolve may have thousands of candidates.
inline constexpr std::size_t kMostTriedPathsKept = 64;

struct Resolution {
  LibraryKind kind = LibraryKind::NotFound;
  // The key of the record: the canonical path of what was found; the system name for an
  // unchecked system library; the name itself when nothing was found.
  std::string key;
  bool isExecutable = false;
  std::optional<FoundBy> foundBy;   // how it was found; none when it was not
  std::string standsFor;            // for a stub: the system name it stands for
  std::vector<std::string> tried;   // the candidates looked at, in order, up to kMostTriedPathsKept
  std::size_t triedLeftOut = 0;     // candidates looked at beyond those
  bool lackedBySystemRoot = false;  // a system name that the system root does not hold
  std::vector<Finding> findings;    // for the record of a name not found
};

// Looks for the file behind name: the name itself (a system name under the system root
// only, when there is one), the framework search, "@executable_path" and "@loader_path",
// then "@rpath" through the chain's rpaths; a system name not on this machine is an
// unchecked system library when there is no system root. An rpath's candidate in a system
// folder is one only when the system ships that name there (the Swift runtime); any other
// leads on to the next rpath.
Resolution resolveLibraryName(const std::string& name, const ResolutionContext& context);

// How a library of a walk was found, as lines to show, each text as shown: "found by @rpath
// @loader_path/../lib at /a/lib/libx.dylib" ("at ..." only where the file is not at its name),
// or, for a name that nothing resolved, "tried: /a/libx.dylib, /b/libx.dylib". Raw bytes;
// callers escape them.
std::vector<std::string> resolutionNotes(const WalkedLibrary& library, const ShownName& shown = {});

// The folder an rpath names for a file of the chain: "@loader_path" is that file's folder,
// "@executable_path" the main executable's. None for a relative rpath or another "@" form,
// which is never looked up.
std::optional<std::string> expandedRpath(const std::string& rpath, const std::string& holderKey,
                                         const std::optional<std::string>& exePath);

}  // namespace obrelle
