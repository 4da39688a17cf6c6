// Opening the file to list: regular files only, never blocking on a FIFO or a device, and
// never reading past the file's size.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace obrelle::tool {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the file read-only. On failure answers false and sets error to the reason, in words
  // ("No such file or directory", "is a directory", "is a FIFO", ...).
  bool open(const char* path, std::string& error);

  std::span<const unsigned char> bytes() const { return {data_, size_}; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace obrelle::tool
