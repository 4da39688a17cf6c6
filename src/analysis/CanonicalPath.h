// The one name of each file the walk meets: links resolved, a bundle replaced by its
// executable, "." and ".." removed.
#pragma once

#include <optional>
#include <string>

#include "foundation/FileManager.h"

namespace obrelle {

// The absolute path of the file that would be inspected for path: links resolved, a
// bundle replaced by its executable, "." and ".." removed. None when no such file exists
// or when path is not absolute: a relative name is never looked up in the working folder.
// isExecutable, when given, learns whether that file may be run (false when there is none).
std::optional<std::string> canonicalPathForPath(const std::optional<std::string>& path, bool* isExecutable = nullptr);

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
  SymbolicLinkMemory links_;
};

}  // namespace obrelle
