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

constexpr std::uint32_t kFiletypeDsym = 10;
constexpr std::uint32_t kMostSlices = 45;  // a Java class file's version reads as 45 or more

// Whether the thin header at offset is a dSYM companion's: debug information only, nothing
// that loads. A header too short to hold its filetype is taken for a loadable one.
bool isDsymHeaderAt(int fd, off_t offset) {
  unsigned char header[16];
  if (pread(fd, header, sizeof header, offset) != static_cast<ssize_t>(sizeof header)) return false;
  const std::uint32_t magic = bigEndian(header);
  std::uint32_t filetype = 0;
  if (magic == 0xfeedface || magic == 0xfeedfacf)
    filetype = bigEndian(header + 12);
  else if (magic == 0xcefaedfe || magic == 0xcffaedfe)
    filetype = std::uint32_t(header[12]) | std::uint32_t(header[13]) << 8 | std::uint32_t(header[14]) << 16 |
               std::uint32_t(header[15]) << 24;
  return filetype == kFiletypeDsym;
}

// Whether any slice of the universal file is a dSYM companion's; the offset of each entry is
// its third field in both entry widths, the low word of it for 64-bit entries.
bool hasDsymSlice(int fd, std::uint32_t count, bool fat64) {
  const std::size_t entrySize = fat64 ? 32 : 20;
  for (std::uint32_t i = 0; i < count; ++i) {
    unsigned char entry[32] = {};
    const auto at = static_cast<off_t>(8 + i * entrySize);
    if (pread(fd, entry, entrySize, at) != static_cast<ssize_t>(entrySize)) return false;
    const std::uint64_t offset =
        fat64 ? std::uint64_t(bigEndian(entry + 8)) << 32 | bigEndian(entry + 12) : bigEndian(entry + 8);
    if (isDsymHeaderAt(fd, static_cast<off_t>(offset))) return true;
  }
  return false;
}

enum class FileKind { Other, MachO, Dsym };

// What the first bytes of the file at path say it is. Only regular files are opened.
FileKind kindOfFileAtPath(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(fs::status(path, error)) || error) return FileKind::Other;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FileKind::Other;
  unsigned char bytes[8] = {};
  const ssize_t n = read(fd, bytes, sizeof bytes);
  FileKind kind = FileKind::Other;
  switch (n < 4 ? 0 : bigEndian(bytes)) {
    case 0xfeedface:  // thin, 32-bit, either byte order
    case 0xcefaedfe:
    case 0xfeedfacf:  // thin, 64-bit
    case 0xcffaedfe:
      kind = isDsymHeaderAt(fd, 0) ? FileKind::Dsym : FileKind::MachO;
      break;
    case 0xcafebabe:    // universal; a Java class file has the same magic, followed by its
    case 0xcafebabf: {  // version numbers, which read as an architecture count of 45 or more
      const std::uint32_t count = n < 8 ? 0 : bigEndian(bytes + 4);
      if (count > 0 && count < kMostSlices)
        kind = hasDsymSlice(fd, count, bytes[3] == 0xbf) ? FileKind::Dsym : FileKind::MachO;
      break;
    }
    default:
      break;
  }
  close(fd);
  return kind;
}

// A dSYM companion (Name.dSYM/Contents/Resources/DWARF/Name) holds a program's debug
// information: nothing loads it, and as a file of its own it would only be reported as one.
bool isDsymFolder(const fs::path& entry) {
  const std::string name = entry.filename().string();
  return name.size() > 5 && name.ends_with(".dSYM");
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
        if (isDsymFolder(entry)) continue;
        if (depth >= limits_.maxDepth) {
          result_.stoppedAtDepth = true;
          continue;
        }
        if (!visited_.insert(fs::canonical(target, e)).second || e) continue;
        scan(entry, depth + 1);
      } else if (fs::is_regular_file(status)) {
        if (!visited_.insert(fs::canonical(target, e)).second || e) continue;
        if (kindOfFileAtPath(entry.string()) != FileKind::MachO) continue;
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

bool isMachOFileAtPath(const std::string& path) { return kindOfFileAtPath(path) != FileKind::Other; }

FolderScan machOFilesInFolder(const std::string& folder, const FolderScanLimits& limits) {
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error || !fs::is_directory(root, error))
    throw PlatformException("NSInvalidArgumentException", "no folder at " + folder);
  return Scanner(root, limits).run(folder);
}

}  // namespace obrelle
