#include "analysis/ArchiveUnpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/Exception.h"

namespace obrelle {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const std::string& message) { throw PlatformException("ArchiveRefused", message); }

// A name that stays inside the folder: relative, and no ".." among its components.
bool staysInside(const char* name) {
  if (!name || !*name || name[0] == '/') return false;
  for (const auto& component : fs::path(name))
    if (component == "..") return false;
  return true;
}

struct ReadHandle {
  archive* a = archive_read_new();
  ~ReadHandle() { archive_read_free(a); }
};
struct WriteHandle {
  archive* a = archive_write_disk_new();
  ~WriteHandle() { archive_write_free(a); }
};

// The file at path opened for reading only when it is a regular file, asked of the open file
// itself: a FIFO or a device put there, or swapped in after a look at the path, would keep the
// reader waiting. Closed with this object; -1 for anything else.
struct RegularFile {
  explicit RegularFile(const std::string& path) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      close(fd);
      fd = -1;
    }
    if (fd >= 0) {
      size = static_cast<std::uint64_t>(info.st_size);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  std::uint64_t size = 0;
};

void readEverything(archive* a) {
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_format_zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_gnutar(a);
}

}  // namespace

bool isArchiveFile(const std::string& path) {
  const RegularFile file(path);
  if (file.fd < 0) return false;
  ReadHandle reader;
  readEverything(reader.a);
  if (archive_read_open_fd(reader.a, file.fd, 64 * 1024) != ARCHIVE_OK) return false;
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(reader.a, &entry);
  return status == ARCHIVE_OK || status == ARCHIVE_WARN || status == ARCHIVE_EOF;
}

std::optional<std::string> unreadableArchiveAdvice(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char trailer[4] = {};
  const off_t size = lseek(fd, 0, SEEK_END);
  // A disk image ends with a 512-byte trailer that begins "koly".
  const bool image = size >= 512 && pread(fd, trailer, 4, size - 512) == 4 && std::memcmp(trailer, "koly", 4) == 0;
  close(fd);
  if (image) return path + " is a disk image, which is not read: mount it and give the mounted folder instead";
  return std::nullopt;
}

UnpackedArchive::~UnpackedArchive() {
  std::error_code error;
  fs::remove_all(folder_, error);
}

std::unique_ptr<UnpackedArchive> UnpackedArchive::unpack(const std::string& archive, const ArchiveLimits& limits,
                                                         const std::string& temporaryFolder) {
  std::string base = temporaryFolder;
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
  }
  std::string pattern = base + "/obrelle-archive-XXXXXX";
  if (!mkdtemp(pattern.data())) refuse("cannot make a temporary folder in " + base + ": " + std::strerror(errno));
  // Owned from here, so that every refusal below removes what was unpacked.
  std::unique_ptr<UnpackedArchive> unpacked(new UnpackedArchive(pattern));
  const fs::path root(pattern);

  const RegularFile file(archive);
  if (file.fd < 0) refuse(archive + ": not a regular file that can be read");
  const std::uint64_t packed = std::max<std::uint64_t>(file.size, 1);
  ReadHandle reader;
  readEverything(reader.a);
  if (archive_read_open_fd(reader.a, file.fd, 64 * 1024) != ARCHIVE_OK)
    refuse(archive + ": " + archive_error_string(reader.a));
  WriteHandle writer;
  // Modes kept; never a write through a link. The names were checked above and are made
  // absolute under the folder, so absolute names are not refused here.
  archive_write_disk_set_options(writer.a, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                               ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  std::uint64_t files = 0, bytes = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) refuse(archive + ": " + archive_error_string(reader.a));
    const char* name = archive_entry_pathname(entry);
    const std::string shown = name ? name : "";
    if (!staysInside(name)) refuse(archive + ": the entry \"" + shown + "\" would be written outside its folder");
    if (const char* hardlink = archive_entry_hardlink(entry)) {
      if (!staysInside(hardlink))
        refuse(archive + ": the entry \"" + shown + "\" links to \"" + hardlink + "\", outside its folder");
      archive_entry_set_hardlink(entry, (root / hardlink).c_str());
    }
    if (++files > limits.maxFiles)
      refuse(archive + ": more than " + std::to_string(limits.maxFiles) + " entries, the most that is unpacked");
    archive_entry_set_pathname(entry, (root / name).c_str());
    if (archive_write_header(writer.a, entry) < ARCHIVE_WARN)
      refuse(archive + ": cannot unpack \"" + shown + "\": " + archive_error_string(writer.a));
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (int r; (r = archive_read_data_block(reader.a, &block, &size, &offset)) != ARCHIVE_EOF;) {
      if (r < ARCHIVE_WARN) refuse(archive + ": \"" + shown + "\": " + archive_error_string(reader.a));
      bytes += size;
      if (bytes > limits.maxBytes)
        refuse(archive + ": more than " + std::to_string(limits.maxBytes) +
               " bytes unpacked, the most that is allowed");
      if (bytes / packed > limits.maxRatio)
        refuse(archive + ": unpacks to more than " + std::to_string(limits.maxRatio) +
               " times its own size, the most that is allowed");
      if (archive_write_data_block(writer.a, block, size, offset) < ARCHIVE_WARN)
        refuse(archive + ": cannot unpack \"" + shown + "\": " + archive_error_string(writer.a));
    }
    if (archive_write_finish_entry(writer.a) < ARCHIVE_WARN)
      refuse(archive + ": cannot unpack \"" + shown + "\": " + archive_error_string(writer.a));
  }
  return unpacked;
}

}  // namespace obrelle
