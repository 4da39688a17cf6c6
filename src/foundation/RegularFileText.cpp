#include "foundation/RegularFileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace obrelle {

std::optional<std::string> regularFileText(const std::string& path, std::size_t largest, std::string& why) {
  // Opened without waiting, so a FIFO in its place is named rather than waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  const std::string tooLarge = "larger than " + std::to_string(largest >> 20) + " MiB";
  std::optional<std::string> text;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > largest) {
    why = tooLarge;
  } else {
    text.emplace();
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      // It may have grown since it was looked at.
      if (n < 0 || text->size() + static_cast<std::size_t>(n) > largest) {
        why = n < 0 ? std::strerror(errno) : tooLarge;
        text.reset();
        break;
      }
      text->append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return text;
}

}  // namespace obrelle
