#include "analysis/XcrunSdk.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Task.h"

namespace obrelle {

namespace {

// Task runs a path, not a name: the first executable xcrun in PATH's folders, as a shell
// would find it. An empty entry is the working folder, which is never searched here.
std::optional<std::string> xcrunOnPath() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view folders(path);
  while (!folders.empty()) {
    const auto end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = std::string(folder) + "/xcrun";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// One line, its line break optional: anything more is not a path xcrun printed.
std::optional<std::string> onlyLine(const std::vector<std::uint8_t>& output) {
  std::string text(output.begin(), output.end());
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.empty() || text.find('\n') != std::string::npos) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> sdkFromXcrun(std::chrono::milliseconds timeLimit) {
  const auto xcrun = xcrunOnPath();
  if (!xcrun) return std::nullopt;
  TaskResult result;
  try {
    result = Task::run(*xcrun, {"--show-sdk-path"}, timeLimit);
  } catch (const PlatformException&) {
    return std::nullopt;  // found but not startable: as if there were none
  }
  if (result.timedOut || result.truncated || result.exitStatus != 0) return std::nullopt;
  const auto folder = onlyLine(result.output);
  if (!folder || folder->front() != '/') return std::nullopt;
  bool isFolder = false;
  if (!FileManager::defaultManager().fileExistsAtPath(*folder, &isFolder) || !isFolder) return std::nullopt;
  return folder;
}

}  // namespace obrelle
