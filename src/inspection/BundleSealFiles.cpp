/*
 * Opens entries relative to an already open folder; a failed open gives an invalid Descriptor,
 * which readWholeFile accepts and turns into nullopt.
 */
#include "inspection/BundleSealFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace obrelle::seal {

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

Descriptor openRegularFile(int folder, const std::string& name) {
  Descriptor file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  // The type comes from the open descriptor, not the name, so the file checked is the file
  // returned.
  if (!file.valid() || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Descriptor();
  return file;
}

Descriptor openFolder(int folder, const std::string& name) {
  // O_NOFOLLOW covers only the last component, so name must be a single one.
  return Descriptor(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<std::string> readWholeFile(const Descriptor& file, off_t largest) {
  struct stat info {};
  if (!file.valid() || fstat(file.get(), &info) != 0 || info.st_size > largest) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = read(file.get(), bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  // A file that shrank since fstat ends early; the unread zeros are cut off.
  bytes.resize(done);
  return bytes;
}

}  // namespace obrelle::seal
