// Reading a text stub's file: one bounded read of a regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "inspection/TextStubReading.h"
#include "otool/macho/FileInput.h"

namespace obrelle::textstub {

namespace {

std::string errnoText(int error) { return std::generic_category().message(error); }

void checkRegularAndSmall(const std::string& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) malformed(path, std::string(" ") + macho::kindOfNonRegular(info.st_mode));
  if (static_cast<std::uint64_t>(info.st_size) > kLargestTextStub)
    malformed(path, " is larger than " + std::to_string(kLargestTextStub >> 20) + " MiB");
}

struct DescriptorCloser {
  int descriptor;
  ~DescriptorCloser() { close(descriptor); }
};

}  // namespace

// It is looked at before it is opened, since opening a FIFO for reading would wait for a
// writer; O_NONBLOCK and the second look cover one swapped in between.
std::string contentsOfTextStub(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) malformed(path, " cannot be read: " + errnoText(errno));
  checkRegularAndSmall(path, info);

  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) malformed(path, " cannot be read: " + errnoText(errno));
  const DescriptorCloser closer{descriptor};
  if (fstat(descriptor, &info) != 0) malformed(path, " cannot be read: " + errnoText(errno));
  checkRegularAndSmall(path, info);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) malformed(path, " cannot be read: " + errnoText(errno));
    if (count == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(count));
    // It grew since it was looked at.
    if (bytes.size() > kLargestTextStub)
      malformed(path, " is larger than " + std::to_string(kLargestTextStub >> 20) + " MiB");
  }
}

}  // namespace obrelle::textstub
