/*
 * Judges system names by their text alone, and looks them up on disk under a root folder. The
 * look-up makes the root canonical, joins the name to it and tries the library itself, then each
 * stub name derived from it. The first candidate whose canonical path still lies inside the root
 * wins.
 */
#include "analysis/SystemLibraries.h"

#include "analysis/CanonicalPath.h"
#include "foundation/DisplayText.h"
#include "foundation/FileManager.h"
#include "foundation/PathString.h"

namespace obrelle {

namespace {

const char* const kSystemFolders[] = {"/usr/lib/", "/System/Library/", "/System/iOSSupport/"};

// The stubs an SDK may hold for name, most specific first.
std::vector<std::string> stubNamesFor(const std::string& name) {
  std::vector<std::string> stubs;
  const std::string file = lastPathComponent(name);
  const std::string folder = stringByDeletingLastPathComponent(name);
  const auto dot = file.rfind('.');
  // The last dot counts, so "libSystem.B.dylib" keeps its ".B". A dot at position 0 starts the
  // name and ends no stem, so such a file goes on below.
  if (dot != std::string::npos && dot > 0) {
    stubs.push_back(stringByAppendingPathComponent(folder, file.substr(0, dot) + ".tbd"));
    return stubs;
  }
  // A framework binary: the stub beside it, and the one at the top of the framework, which
  // is where an SDK keeps it when the versions folder holds no stub of its own.
  stubs.push_back(name + ".tbd");
  const std::vector<std::string> components = pathComponents(name);
  // Searched from the end, so the innermost framework folder is taken:
  // ".../Foo.framework/Versions/A/Foo" gives ".../Foo.framework/Foo.tbd" as the second stub.
  for (std::size_t i = components.size(); i-- > 0;) {
    if (components[i] != file + ".framework") continue;
    const std::string top = pathWithComponents({components.begin(), components.begin() + static_cast<long>(i) + 1});
    const std::string topStub = stringByAppendingPathComponent(top, file + ".tbd");
    // For a binary directly in the framework folder both stubs are the same path, listed once.
    if (topStub != stubs.front()) stubs.push_back(topStub);
    break;
  }
  return stubs;
}

// Drops the leading slash of name, which must not be empty, or substr would throw; the caller lets
// only absolute names through.
std::string underRoot(const std::string& root, const std::string& name) {
  return stringByAppendingPathComponent(root, name.substr(1));
}

// A link inside the root may point anywhere; only what stays inside it counts.
bool liesUnder(const std::string& path, const std::string& root) {
  // The slash keeps a sibling out: "/sdk2/usr" does not lie under "/sdk".
  return path == root || path.starts_with(root.ends_with('/') ? root : root + "/");
}

}  // namespace

bool isSystemLibraryName(const std::string& name) {
  for (const char* folder : kSystemFolders)
    if (name.starts_with(folder)) return true;
  return false;
}

bool isSwiftRuntimeLibraryName(const std::string& name) {
  constexpr std::string_view kFolder = "/usr/lib/swift/";
  if (!name.starts_with(kFolder)) return false;
  const std::string_view file = std::string_view(name).substr(kFolder.size());
  // The last test refuses files in subfolders, such as "libswiftX/a.dylib".
  return file.starts_with("libswift") && file.ends_with(".dylib") && file.find('/') == std::string_view::npos;
}

std::optional<std::string> systemRootRefusal(const std::string& root) {
  const FileManager& files = FileManager::defaultManager();
  bool isFolder = false;
  if (!files.fileExistsAtPath(root, &isFolder) || !isFolder)
    return "no folder at " + displayText(root) + " for the system root";
  // Either folder is enough, but a plain file of that name does not count.
  for (const char* folder : {"usr/lib", "System/Library"})
    if (files.fileExistsAtPath(stringByAppendingPathComponent(root, folder), &isFolder) && isFolder)
      return std::nullopt;
  return displayText(root) +
         " is no system root: a system root is a macOS SDK or a copy of a Mac's system volume, a folder that "
         "holds usr/lib or System/Library";
}

std::optional<SystemRootMatch> findUnderSystemRoot(const std::string& root, const std::string& name,
                                                   std::vector<std::string>& tried) {
  if (!isAbsolutePath(root) || !isAbsolutePath(name)) return std::nullopt;
  const FileManager& files = FileManager::defaultManager();
  // Candidates are compared by canonical path, so the root must be canonical too, or one given
  // through a link would seem to hold none of them.
  const auto canonicalRoot =
      files.absolutePathWithoutAnyRelativeComponents(files.pathWithoutAnySymbolicLinkComponents(root));
  if (!canonicalRoot) return std::nullopt;

  const std::string library = underRoot(*canonicalRoot, name);
  // Noted before the look-up, so tried ends with the match when there is one.
  tried.push_back(library);
  bool isExecutable = false;
  if (auto found = canonicalPathForPath(library, &isExecutable); found && liesUnder(*found, *canonicalRoot))
    return SystemRootMatch{*found, false, isExecutable};

  for (const std::string& stubName : stubNamesFor(name)) {
    const std::string stub = underRoot(*canonicalRoot, stubName);
    tried.push_back(stub);
    // A stub that links out of the root counts as a miss, and the next name is tried.
    if (auto found = canonicalPathForPath(stub); found && liesUnder(*found, *canonicalRoot))
      return SystemRootMatch{*found, true, false};
  }
  return std::nullopt;
}

}  // namespace obrelle
