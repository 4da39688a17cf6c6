/*
 * Asks the system for the executable's path and the working folder, turning a failed lookup into
 * an empty string.
 */
#include "foundation/ProcessInfo.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace obrelle {

std::string currentExecutablePath() {
#if defined(__APPLE__)
  std::uint32_t size = 0;
  // With a size of 0 this call stores no path but sets size to the length needed for the second
  // one.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> raw(size + 1);
  if (_NSGetExecutablePath(raw.data(), &size) != 0) return {};
  char resolved[PATH_MAX];
  return realpath(raw.data(), resolved) ? std::string(resolved) : std::string(raw.data());
#else
  std::vector<char> buffer(PATH_MAX);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long target without saying so, hence a completely filled buffer counts as
  // unknown.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
#endif
}

std::string currentWorkingFolder() {
  // getcwd with no buffer gives a folder of any length (glibc and the Mac alike).
  const std::unique_ptr<char, decltype(&std::free)> folder(getcwd(nullptr, 0), &std::free);
  return folder ? std::string(folder.get()) : std::string();
}

}  // namespace obrelle
