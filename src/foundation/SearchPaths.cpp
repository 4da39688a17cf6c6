#include "SearchPaths.h"

#include <cstdlib>

#include "PathString.h"

namespace obrelle {

std::vector<std::string> libraryFoldersOfAllDomains() {
  std::vector<std::string> folders;
  // A relative HOME would make the search depend on the working folder.
  if (const char* home = std::getenv("HOME"); home && isAbsolutePath(home))
    folders.push_back(stringByAppendingPathComponent(home, "Library"));
  folders.insert(folders.end(), {"/Library", "/Network/Library", "/System/Library"});
  return folders;
}

}  // namespace obrelle
