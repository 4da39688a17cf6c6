// Reaching the files of a bundle one real folder at a time, following no symbolic link: the
// means of BundleSeal, internal to it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace obrelle::seal {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A regular file in folder, opened without following a link or waiting on a FIFO.
Descriptor openRegularFile(int folder, const std::string& name);
// A folder in folder, not a link to one.
Descriptor openFolder(int folder, const std::string& name);
// The whole content of a file no larger than largest bytes.
std::optional<std::string> readWholeFile(const Descriptor& file, off_t largest);

// Whether the nested code at name in folder (a bundle folder, or a Mach-O file) has a code
// directory hash equal to cdhash. Unsigned code, and a bundle whose main executable cannot
// be found inside it, never has.
bool nestedCodeMatches(int folder, const std::string& name, const std::vector<unsigned char>& cdhash);

}  // namespace obrelle::seal
