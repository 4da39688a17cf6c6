// Archives as they are shipped (.zip, .tar and its compressed forms, wheels, installer
// packages), unpacked with libarchive into a private temporary folder, so that a folder's walk
// can read them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/ArchiveLinks.h"

namespace obrelle {

struct ArchiveLimits {
  std::uint64_t maxBytes = std::uint64_t(4) << 30;  // unpacked, in all
  std::uint64_t maxFiles = 100'000;                 // entries of any kind
  std::uint64_t maxRatio = 200;                     // unpacked bytes for each packed one
  // Looked at before each entry and each block written: once it is true, the unpacking ends
  // with UnpackCancelled. Optional; it must outlive the unpacking.
  const std::atomic<bool>* cancelled = nullptr;
};

// An unpacking ended because its limits' cancelled flag was set; its folder is already removed.
class UnpackCancelled : public std::runtime_error {
 public:
  UnpackCancelled() : std::runtime_error("unpacking cancelled") {}
};

// Whether the file's first bytes are those of an archive that libarchive reads (zip, tar,
// tar under gzip, xz or bzip2, xar, which a flat installer package is); not the names.
bool isArchiveFile(const std::string& path);

// What to do with a file that is an archive of a kind this cannot read (a disk image): the
// message, or none when it is no such file.
std::optional<std::string> unreadableArchiveAdvice(const std::string& path);

// The archive's files under a fresh folder of its own (analysis/TemporaryFolders.h), removed
// with this object. Modes and symbolic links are kept; an entry that would land outside the
// folder ("..", an absolute name, a hard link to outside it) ends the unpacking, and so does
// any bound reached. An installer package's payloads are unpacked too, each into a folder in
// place of its file (analysis/PackagePayloads.h), within the package's bounds: its bytes and
// entries summed, their ratio to the package's own size.
class UnpackedArchive {
 public:
  UnpackedArchive(const UnpackedArchive&) = delete;
  UnpackedArchive& operator=(const UnpackedArchive&) = delete;
  ~UnpackedArchive();

  const std::string& folder() const { return folder_; }
  // The symbolic links that led out of the archive, which are not in the folder
  // (analysis/ArchiveLinks.h).
  const std::vector<LinkOutside>& linksOutside() const { return linksOutside_; }

  // Raises PlatformException("ArchiveRefused") with a message that names the archive and
  // the entry or bound, or the payload that cannot be read; the folder is then already removed. temporaryFolder: where
  // the private folder is made (default: $TMPDIR, else /tmp).
  static std::unique_ptr<UnpackedArchive> unpack(const std::string& archive, const ArchiveLimits& limits = {},
                                                 const std::string& temporaryFolder = {});

 private:
  explicit UnpackedArchive(std::string folder) : folder_(std::move(folder)) {}
  std::string folder_;
  std::vector<LinkOutside> linksOutside_;
};

}  // namespace obrelle
