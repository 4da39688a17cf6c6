/*
 * Writes the entries that an open libarchive reader yields to disk under one root folder, and ends
 * with an exception at the first entry, block or bound it does not accept. Each entry has its
 * names checked, is counted, gets absolute paths under root, and is then written as header, data
 * blocks and finish, in that order. The budget is shared by reference and not reset here, so
 * successive calls with the same one add up. Handles and descriptors belong to small owner
 * objects, which release them when an exception leaves the copy too.
 */
#include "analysis/ArchiveEntryCopy.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/TemporaryFolders.h"
#include "foundation/Exception.h"

namespace obrelle {

namespace fs = std::filesystem;

namespace {

// A name that stays inside the folder: relative, and no ".." among its components.
bool staysInside(const char* name) {
  if (!name || !*name || name[0] == '/') return false;
  // Components are compared, not text: "a/../b" is refused although it would end inside the
  // folder, while "a..b" passes.
  for (const auto& component : fs::path(name))
    if (component == "..") return false;
  return true;
}

struct DiskWriter {
  DiskWriter() {
    // Modes kept; never a write through a link. The names are checked before and made
    // absolute under the folder, so absolute names are not refused here.
    archive_write_disk_set_options(a, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                          ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  }
  ~DiskWriter() { archive_write_free(a); }
  DiskWriter(const DiskWriter&) = delete;
  DiskWriter& operator=(const DiskWriter&) = delete;
  archive* a = archive_write_disk_new();
};

}  // namespace

void refuseArchive(const std::string& message) { throw PlatformException("ArchiveRefused", message); }

std::string archiveError(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

ArchiveReader::ArchiveReader() : a(archive_read_new()) {}
ArchiveReader::~ArchiveReader() { archive_read_free(a); }

RegularFile::RegularFile(const std::string& path, bool followLinks) {
  // O_NONBLOCK lets the open of a FIFO that has no writer return at once, so that fstat can then
  // turn it down.
  fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  struct stat info {};
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd >= 0) {
    size = static_cast<std::uint64_t>(info.st_size);
    // Non-blocking mode was needed for the open alone; the accepted file is read without it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
}

RegularFile::~RegularFile() {
  if (fd >= 0) close(fd);
}

void copyEntries(archive* reader, const fs::path& root, const std::string& named, UnpackBudget& budget) {
  DiskWriter writer;
  const ArchiveLimits& limits = budget.limits;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) refuseArchive(named + ": " + archiveError(reader));
    if (limits.cancelled && *limits.cancelled) throw UnpackCancelled();
    const char* name = archive_entry_pathname(entry);
    // A copy, because setting the entry's pathname below replaces the string that name points to,
    // and later messages still need it.
    const std::string shown = name ? name : "";
    if (!staysInside(name)) refuseArchive(named + ": the entry \"" + shown + "\" would be written outside its folder");
    if (const char* hardlink = archive_entry_hardlink(entry)) {
      if (!staysInside(hardlink))
        refuseArchive(named + ": the entry \"" + shown + "\" links to \"" + hardlink + "\", outside its folder");
      // A hard link's target is named from the archive's top, so it is put under root as the
      // pathname is; left relative, it would be looked up from the process's working directory.
      archive_entry_set_hardlink(entry, (root / hardlink).c_str());
    }
    // Counted before the test: with maxFiles at 100000, entry 100000 is still written and the next
    // one is refused.
    if (++budget.entries > limits.maxFiles)
      refuseArchive(budget.archive + ": more than " + std::to_string(limits.maxFiles) +
                    " entries, the most that is unpacked");
    archive_entry_set_pathname(entry, (root / name).c_str());
    auto cannotUnpack = [&](archive* a) {
      refuseArchive(named + ": cannot unpack \"" + shown + "\": " + archiveError(a));
    };
    {
      const TemporaryFolders::Writing writing;
      if (archive_write_header(writer.a, entry) < ARCHIVE_WARN) cannotUnpack(writer.a);
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    for (int r; (r = archive_read_data_block(reader, &block, &size, &offset)) != ARCHIVE_EOF;) {
      if (r < ARCHIVE_WARN) refuseArchive(named + ": \"" + shown + "\": " + archiveError(reader));
      if (limits.cancelled && *limits.cancelled) throw UnpackCancelled();
      budget.bytes += size;
      if (budget.bytes > limits.maxBytes)
        refuseArchive(budget.archive + ": more than " + std::to_string(limits.maxBytes) +
                      " bytes unpacked, the most that is allowed");
      // Whole-number division: with 1000 packed bytes and a ratio of 200, 200999 bytes pass and
      // 201000 are refused. packedBytes must never be 0.
      if (budget.bytes / budget.packedBytes > limits.maxRatio)
        refuseArchive(budget.archive + ": unpacks to more than " + std::to_string(limits.maxRatio) +
                      " times its own size, the most that is allowed");
      const TemporaryFolders::Writing writing;
      if (archive_write_data_block(writer.a, block, size, offset) < ARCHIVE_WARN) cannotUnpack(writer.a);
    }
    const TemporaryFolders::Writing writing;
    if (archive_write_finish_entry(writer.a) < ARCHIVE_WARN) cannotUnpack(writer.a);
  }
  // The folders' own modes and times are set last, once nothing more is written into them.
  const TemporaryFolders::Writing writing;
  archive_write_close(writer.a);
}

}  // namespace obrelle
