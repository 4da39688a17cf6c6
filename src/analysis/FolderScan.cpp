#include "analysis/FolderScan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <system_error>

#include "foundation/Exception.h"

namespace obrelle {

namespace fs = std::filesystem;

namespace {

std::uint32_t bigEndian(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// Whether inner lies inside (or is) root; both canonical.
bool isInside(const fs::path& inner, const fs::path& root) {
  auto r = root.begin();
  auto i = inner.begin();
  for (; r != root.end(); ++r, ++i)
    if (i == inner.end() || *i != *r) return false;
  return true;
}

class Scanner {
 public:
  Scanner(fs::path root, const FolderScanLimits& limits) : root_(std::move(root)), limits_(limits) {}

  FolderScan run(const fs::path& start) {
    std::error_code error;
    visited_.insert(fs::canonical(start, error));
    scan(start, 0);
    return std::move(result_);
  }

 private:
  // Depth first, by name, so the order is the same on every machine.
  void scan(const fs::path& folder, std::size_t depth) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    // Real entries first: what a link leads to inside the folder is then met under its own path.
    std::stable_partition(entries.begin(), entries.end(), [](const fs::path& entry) {
      std::error_code e;
      return !fs::is_symlink(fs::symlink_status(entry, e));
    });
    for (const fs::path& entry : entries) {
      if (result_.stoppedAtCount) return;
      std::error_code e;
      const fs::file_status own = fs::symlink_status(entry, e);
      if (e) continue;
      fs::path target = entry;
      if (fs::is_symlink(own)) {
        target = fs::canonical(entry, e);
        if (e || !isInside(target, root_)) continue;
      }
      const fs::file_status status = fs::status(target, e);
      if (e) continue;
      if (fs::is_directory(status)) {
        if (depth >= limits_.maxDepth) {
          result_.stoppedAtDepth = true;
          continue;
        }
        if (!visited_.insert(fs::canonical(target, e)).second || e) continue;
        scan(entry, depth + 1);
      } else if (fs::is_regular_file(status)) {
        if (!visited_.insert(fs::canonical(target, e)).second || e) continue;
        if (!isMachOFileAtPath(entry.string())) continue;
        if (result_.paths.size() >= limits_.maxFiles) {
          result_.stoppedAtCount = true;
          return;
        }
        result_.paths.push_back(entry.string());
      }
    }
  }

  fs::path root_;
  const FolderScanLimits& limits_;
  std::set<fs::path> visited_;  // canonical paths of the files and folders taken
  FolderScan result_;
};

}  // namespace

bool isMachOFileAtPath(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(fs::status(path, error)) || error) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char bytes[8] = {};
  const ssize_t n = read(fd, bytes, sizeof bytes);
  close(fd);
  if (n < 4) return false;
  switch (bigEndian(bytes)) {
    case 0xfeedface:  // thin, 32-bit, either byte order
    case 0xcefaedfe:
    case 0xfeedfacf:  // thin, 64-bit
    case 0xcffaedfe:
      return true;
    case 0xcafebabe:    // universal; a Java class file has the same magic, followed by its
    case 0xcafebabf: {  // version numbers, which read as an architecture count of 45 or more
      if (n < 8) return false;
      const std::uint32_t count = bigEndian(bytes + 4);
      return count > 0 && count < 45;
    }
    default:
      return false;
  }
}

FolderScan machOFilesInFolder(const std::string& folder, const FolderScanLimits& limits) {
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error || !fs::is_directory(root, error))
    throw PlatformException("NSInvalidArgumentException", "no folder at " + folder);
  return Scanner(root, limits).run(folder);
}

}  // namespace obrelle
