/*
 * Recognises archives by content and unpacks one into a temporary folder owned by the returned
 * object. The test and the unpacking register the same formats, so they agree on what can be read.
 * Unpacking copies the entries, then a xar's payloads, then removes links that lead outside, with
 * one budget for both copying steps.
 */
#include "analysis/ArchiveUnpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "analysis/ArchiveEntryCopy.h"
#include "analysis/ArchiveLinks.h"
#include "analysis/PackagePayloads.h"
#include "analysis/TemporaryFolders.h"

namespace obrelle {

namespace {

void readEverything(archive* a) {
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_format_zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_gnutar(a);
  archive_read_support_format_xar(a);
}

}  // namespace

bool isArchiveFile(const std::string& path) {
  const RegularFile file(path);
  if (file.fd < 0) return false;
  ArchiveReader reader;
  readEverything(reader.a);
  if (archive_read_open_fd(reader.a, file.fd, 64 * 1024) != ARCHIVE_OK) return false;
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(reader.a, &entry);
  // End of archive at the first header means a recognised format without entries, which still
  // counts as an archive.
  return status == ARCHIVE_OK || status == ARCHIVE_WARN || status == ARCHIVE_EOF;
}

std::optional<std::string> unreadableArchiveAdvice(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char trailer[4] = {};
  // lseek gives -1 for what cannot seek, such as a FIFO, and the size test below then rules it
  // out. For a file of 2048 bytes the trailer is read at 1536.
  const off_t size = lseek(fd, 0, SEEK_END);
  // A disk image ends with a 512-byte trailer that begins "koly".
  const bool image = size >= 512 && pread(fd, trailer, 4, size - 512) == 4 && std::memcmp(trailer, "koly", 4) == 0;
  close(fd);
  if (image) return path + " is a disk image, which is not read: mount it and give the mounted folder instead";
  return std::nullopt;
}

UnpackedArchive::~UnpackedArchive() { TemporaryFolders::remove(folder_); }

std::unique_ptr<UnpackedArchive> UnpackedArchive::unpack(const std::string& archive, const ArchiveLimits& limits,
                                                         const std::string& temporaryFolder) {
  std::string base = temporaryFolder;
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
  }
  // Owned from here, so that every refusal below removes what was unpacked.
  std::unique_ptr<UnpackedArchive> unpacked(new UnpackedArchive(TemporaryFolders::make(base, "obrelle-archive-")));
  const std::filesystem::path root(unpacked->folder_);

  const RegularFile file(archive);
  if (file.fd < 0) refuseArchive(archive + ": not a regular file that can be read");
  // An empty file counts as 1 byte, since copyEntries divides by this size.
  UnpackBudget budget{archive, limits, std::max<std::uint64_t>(file.size, 1)};
  ArchiveReader reader;
  readEverything(reader.a);
  if (archive_read_open_fd(reader.a, file.fd, 64 * 1024) != ARCHIVE_OK)
    refuseArchive(archive + ": " + archiveError(reader.a));
  copyEntries(reader.a, root, archive, budget);
  // libarchive knows the format only once a header has been read, so this follows the copy.
  // Payloads add to what the package itself has already used of the budget.
  if (archive_format(reader.a) == ARCHIVE_FORMAT_XAR) unpackPackagePayloads(root, archive, budget);
  // Done last, so that links are judged against the whole tree, payloads included.
  unpacked->linksOutside_ = removeLinksOutOf(root);
  return unpacked;
}

}  // namespace obrelle
