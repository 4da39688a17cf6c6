// System libraries: names under the operating system's own folders, which on current systems
// live only in the system's shared cache, and their look-up under a system root (a macOS SDK
// or a copy of a Mac's system volume).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace obrelle {

// Whether name lies under /usr/lib/, /System/Library/ or /System/iOSSupport/.
bool isSystemLibraryName(const std::string& name);

// Whether name is one of the Swift runtime's libraries, which the system ships in
// /usr/lib/swift ("/usr/lib/swift/libswiftCore.dylib"): a name that the system has there
// even where that folder is not on disk.
bool isSwiftRuntimeLibraryName(const std::string& name);

// Why root cannot be a system root, none when it can be: it must be a folder that holds
// usr/lib or System/Library, as every SDK and system volume does. Any other folder would judge
// every system library missing.
std::optional<std::string> systemRootRefusal(const std::string& root);

// What a system name leads to under a system root.
struct SystemRootMatch {
  std::string path;  // the canonical path of the file or stub found
  bool isStub = false;
  bool isExecutable = false;
};

// The file that name stands for under root (the library itself), else its text-based stub
// beside it ("usr/lib/libSystem.B.tbd" for "/usr/lib/libSystem.B.dylib", "Foo.framework/Foo.tbd"
// or ".../Versions/A/Foo.tbd" for a framework). Every candidate looked at is appended to tried.
// Nothing under root is ever written.
std::optional<SystemRootMatch> findUnderSystemRoot(const std::string& root, const std::string& name,
                                                   std::vector<std::string>& tried);

}  // namespace obrelle
