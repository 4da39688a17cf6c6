#include "analysis/PackagePayloads.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/TemporaryFolders.h"

namespace obrelle {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPayloadNames[] = {"Payload", "Scripts"};

bool isRealFolder(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

bool isRealFile(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// The payloads where a package keeps them: at its top (a component package) and in each
// component's folder (a product package); by names relative to root, in order.
std::vector<std::string> payloadsUnder(const fs::path& root) {
  std::vector<std::string> folders = {""};
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error))
    if (isRealFolder(entry.path())) folders.push_back(entry.path().filename().string() + "/");
  std::sort(folders.begin(), folders.end());
  std::vector<std::string> payloads;
  for (const std::string& folder : folders)
    for (const char* name : kPayloadNames)
      if (isRealFile(root / (folder + name))) payloads.push_back(folder + name);
  return payloads;
}

void readCpio(archive* a) {
  archive_read_support_filter_gzip(a);
  archive_read_support_format_cpio(a);
}

// Whether the file is a cpio archive, plain or under gzip: its first entry can be read.
bool isCpio(int fd) {
  ArchiveReader reader;
  readCpio(reader.a);
  if (archive_read_open_fd(reader.a, fd, 64 * 1024) != ARCHIVE_OK) return false;
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(reader.a, &entry);
  return status == ARCHIVE_OK || status == ARCHIVE_WARN;
}

void unpackPayload(const fs::path& root, const std::string& name, const std::string& package, UnpackBudget& budget) {
  const std::string named = package + "!/" + name;
  const fs::path path = root / name;
  const RegularFile file(path.string(), false);
  if (file.fd < 0) return;
  char magic[4] = {};
  if (pread(file.fd, magic, sizeof magic, 0) == 4 && std::memcmp(magic, "pbzx", 4) == 0)
    refuseArchive(named +
                  " is compressed with pbzx, which is not read: expand the package on a Mac with "
                  "\"pkgutil --expand-full " +
                  package + " FOLDER\" and give FOLDER instead (obrelle-report --recursive FOLDER)");
  if (!isCpio(file.fd)) return;
  ArchiveReader reader;
  readCpio(reader.a);
  if (lseek(file.fd, 0, SEEK_SET) != 0 || archive_read_open_fd(reader.a, file.fd, 64 * 1024) != ARCHIVE_OK)
    refuseArchive(named + ": " + archiveError(reader.a));
  {
    // The open file is read from here on; its name becomes the folder it unpacks into.
    const TemporaryFolders::Writing writing;
    if (unlink(path.c_str()) != 0 || mkdir(path.c_str(), 0755) != 0)
      refuseArchive(named + ": cannot make its folder: " + std::strerror(errno));
  }
  copyEntries(reader.a, path, named, budget);
}

}  // namespace

void unpackPackagePayloads(const fs::path& root, const std::string& package, UnpackBudget& budget) {
  for (const std::string& name : payloadsUnder(root)) unpackPayload(root, name, package, budget);
}

}  // namespace obrelle
