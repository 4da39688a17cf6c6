/*
 * Text goes to a hidden sibling of path_, and rename(2) puts it in place at commit. The calls run
 * open, then write as often as needed, then commit. The first write error stays in writeError_,
 * stops later writes and fails the commit, so a caller may check only there. A non-empty
 * temporary_ tells the destructor that a file is left to remove.
 */
#include "report/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "analysis/TemporaryFolders.h"
#include "foundation/PathString.h"

namespace obrelle::report {

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) close(fd_);
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  TemporaryFolders::forget(temporary_);
}

bool AtomicFile::open(std::string& why) {
  struct stat info {};
  if (stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    why = "is a folder";
    return false;
  }
  // In the same folder, so that the rename never crosses file systems.
  std::string pattern = stringByAppendingPathComponent(stringByDeletingLastPathComponent(path_),
                                                       "." + lastPathComponent(path_) + ".XXXXXX");
  fd_ = TemporaryFolders::makeFile(pattern);
  if (fd_ < 0) {
    why = std::strerror(errno);
    return false;
  }
  temporary_ = pattern;
  // As a file made with open(2) would be, not mkstemp's 0600.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so the old one goes straight back. With a mask of 022
  // the file gets 0666 & ~022 = 0644.
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  return true;
}

bool AtomicFile::write(std::string_view text) {
  while (!text.empty() && fd_ >= 0 && writeError_ == 0) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      writeError_ = errno;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return writeError_ == 0;
}

bool AtomicFile::commit(std::string& why) {
  if (fd_ < 0) {
    why = "not open";
    return false;
  }
  // The first error is the one reported. close runs even after a failure, but rename does not, and
  // temporary_ then stays set for the destructor to remove the file.
  int error = writeError_;
  if (error == 0 && fsync(fd_) != 0) error = errno;
  if (close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0 && rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    why = std::strerror(error);
    return false;
  }
  TemporaryFolders::forget(temporary_);
  temporary_.clear();
  return true;
}

}  // namespace obrelle::report
