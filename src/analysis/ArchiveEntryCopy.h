// The checked copy of an archive's entries into a folder, shared by the archives given
// (analysis/ArchiveUnpack.h) and the archives inside an installer package
// (analysis/PackagePayloads.h), with the bounds counted over everything one archive unpacks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "analysis/ArchiveUnpack.h"

struct archive;

namespace obrelle {

// Raises PlatformException("ArchiveRefused") with message.
[[noreturn]] void refuseArchive(const std::string& message);

// What libarchive says went wrong last with a.
std::string archiveError(archive* a);

// What one archive given has unpacked so far, the archives inside it included.
struct UnpackBudget {
  std::string archive;  // as the messages about the bounds name it
  ArchiveLimits limits;
  std::uint64_t packedBytes = 1;  // the size of the archive given, at least 1
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};

// A libarchive reader, freed with this object.
struct ArchiveReader {
  ArchiveReader();
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  archive* a;
};

// The file at path opened for reading only when it is a regular file, asked of the open file
// itself: a FIFO or a device put there, or swapped in after a look at the path, would keep the
// reader waiting. Without followLinks, a link at path is not opened either. Closed with this
// object; fd is -1 for anything else.
struct RegularFile {
  explicit RegularFile(const std::string& path, bool followLinks = true);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  int fd = -1;
  std::uint64_t size = 0;
};

// Writes every entry that reader (opened) gives under root, with modes and symbolic links,
// never through a link; refuses an entry that would land outside root ("..", an absolute name,
// a hard link to outside it) and one that cannot be read or written, naming the archive as
// named, and any bound of budget reached.
void copyEntries(archive* reader, const std::filesystem::path& root, const std::string& named, UnpackBudget& budget);

}  // namespace obrelle
