#include "analysis/TemporaryFolders.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "foundation/Exception.h"

namespace obrelle {

namespace {

struct Registry {
  std::shared_mutex lock;
  std::set<std::string> folders;  // and the files of makeFile
};

// Never destroyed: the thread that ends the process on a signal may use it while the main
// thread's exit runs the destructors of statics.
Registry& registry() {
  static Registry* const shared = new Registry;
  return *shared;
}

// An archive may hold folders without write permission (0555), kept as it gives them: for
// anyone but root they could not be emptied, so each is opened up to its owner first. Links
// are not followed, so nothing outside the folder changes.
void removeTree(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error, ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error))
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
  fs::remove_all(folder, ignored);
}

}  // namespace

std::string TemporaryFolders::make(const std::string& base, const std::string& prefix) {
  std::string pattern = base + "/" + prefix + "XXXXXX";
  const std::unique_lock guard(registry().lock);
  if (!mkdtemp(pattern.data()))
    throw PlatformException("ArchiveRefused",
                            "cannot make a temporary folder in " + base + ": " + std::strerror(errno));
  registry().folders.insert(pattern);
  return pattern;
}

void TemporaryFolders::remove(const std::string& folder) {
  const std::unique_lock guard(registry().lock);
  removeTree(folder);
  registry().folders.erase(folder);
}

int TemporaryFolders::makeFile(std::string& pattern) {
  const std::unique_lock guard(registry().lock);
  const int fd = mkstemp(pattern.data());
  if (fd >= 0) registry().folders.insert(pattern);
  return fd;
}

void TemporaryFolders::forget(const std::string& path) {
  const std::unique_lock guard(registry().lock);
  registry().folders.erase(path);
}

void TemporaryFolders::removeAllBeforeExit() {
  registry().lock.lock();
  for (const std::string& folder : registry().folders) removeTree(folder);
  registry().folders.clear();
}

TemporaryFolders::Writing::Writing() : lock_(registry().lock) {}

}  // namespace obrelle
