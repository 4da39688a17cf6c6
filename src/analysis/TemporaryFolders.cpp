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
  std::set<std::string> folders;
};

// Never destroyed: the thread that ends the process on a signal may use it while the main
// thread's exit runs the destructors of statics.
Registry& registry() {
  static Registry* const shared = new Registry;
  return *shared;
}

void removeTree(const std::string& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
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

void TemporaryFolders::removeAllBeforeExit() {
  registry().lock.lock();
  for (const std::string& folder : registry().folders) removeTree(folder);
  registry().folders.clear();
}

TemporaryFolders::Writing::Writing() : lock_(registry().lock) {}

}  // namespace obrelle
