// The dependency analysis: canonical paths, the walk over every library a file loads, and
// the findings about what was found.
#pragma once

#include <optional>
#include <string>

namespace obrelle {

class Loader {
 public:
  Loader() = delete;

  // The absolute path of the file that would be inspected for path: links resolved, a
  // bundle replaced by its executable, "." and ".." removed. None when no such file exists
  // or when path is not absolute: a relative name is never looked up in the working folder.
  static std::optional<std::string> canonicalPathForPath(const std::optional<std::string>& path);
};

}  // namespace obrelle
