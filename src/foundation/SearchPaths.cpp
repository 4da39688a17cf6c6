#include "foundation/SearchPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/PathString.h"

namespace obrelle {

namespace {

// HOME when it is set and absolute; else the account's home folder from the password
// database, as the platform does. A relative HOME would make the search depend on the
// working folder.
std::optional<std::string> homeFolder() {
  if (const char* home = std::getenv("HOME"); home && isAbsolutePath(home)) return std::string(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || !isAbsolutePath(found->pw_dir)) return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace

std::vector<std::string> libraryFoldersOfAllDomains() {
  std::vector<std::string> folders;
  if (const auto home = homeFolder()) folders.push_back(stringByAppendingPathComponent(*home, "Library"));
  folders.insert(folders.end(), {"/Library", "/Network/Library", "/System/Library"});
  return folders;
}

}  // namespace obrelle
