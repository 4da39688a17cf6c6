#include "otool/tool/FileInput.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace obrelle::tool {

namespace {

const char* kindOfNonRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISCHR(mode)) return "is a character device";
  if (S_ISBLK(mode)) return "is a block device";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is not a regular file";
}

// A mapped file that shrinks while we read it faults with SIGBUS; end the run with a message
// instead of a crash.
void onBusError(int) {
  static constexpr char kMessage[] = "obrelle-otool: the file changed size while it was being read\n";
  ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(1);
}

}  // namespace

MappedFile::~MappedFile() {
  if (mapped_) munmap(const_cast<unsigned char*>(data_), size_);
}

bool MappedFile::open(const char* path, std::string& error) {
  // Look before opening: opening a FIFO for reading would wait for a writer.
  struct stat before {};
  if (stat(path, &before) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(before.st_mode)) {
    error = kindOfNonRegular(before.st_mode);
    return false;
  }
  // The path may have been replaced between the look and the open: O_NONBLOCK keeps a FIFO
  // from blocking the open, and fstat checks what was actually opened.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = kindOfNonRegular(st.st_mode);
    close(fd);
    return false;
  }
  size_ = static_cast<std::size_t>(st.st_size);
  if (size_ == 0) {
    close(fd);
    return true;
  }
  void* data = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
  const int mapError = errno;
  close(fd);
  if (data == MAP_FAILED) {
    error = std::strerror(mapError);
    size_ = 0;
    return false;
  }
  struct sigaction action {};
  action.sa_handler = onBusError;
  sigaction(SIGBUS, &action, nullptr);
  data_ = static_cast<const unsigned char*>(data);
  mapped_ = true;
  return true;
}

}  // namespace obrelle::tool
