// Opening the file to list: regular files only, never blocking on a FIFO or a device, never
// reading past the file's size, and never larger than the reader is meant for.
//
// The listings are made in obrelle-otool and, in-process, in the inspection of a walk that
// may read files on several threads at once, so a file that shrinks while it is read must
// not end the process: the pages it lost read as zeros, and shrank() says that it happened.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace obrelle::macho {

// What a file of this mode is, when it is no regular file: "is a directory", "is a FIFO",
// "is a character device", ..., else "is not a regular file".
const char* kindOfNonRegular(mode_t mode);

class MappedFile {
 public:
  // No Mach-O file reaches this far: sizeofcmds and the 32-bit universal header's offsets and
  // sizes stop at 4 GiB. A larger file is refused, so that no mapping outgrows the address
  // space and no listing is made of something that cannot be a Mach-O file.
  static constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 32;
  // Files up to this size are read into memory rather than mapped: reading a small file costs
  // less than a mapping, whose removal stops every other thread of the process a moment.
  static constexpr std::uint64_t kLargestFileRead = std::uint64_t{1} << 20;

  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  // Must end on the thread that opened it, after any MappedFile that thread opened later.
  ~MappedFile();

  // Maps the file read-only. On failure answers false and sets error to the reason, in words
  // ("No such file or directory", "is a directory", "is a FIFO", "is larger than 4 GiB", ...).
  bool open(const char* path, std::string& error);
  // The same for a file the caller has opened (and still owns), reached by a way of its own:
  // through folders it opened one at a time, say, following no link.
  bool open(int descriptor, std::string& error);

  std::span<const unsigned char> bytes() const { return {data_, size_}; }

  // True when the file lost bytes while they were being read: what was read of them since is
  // zeros, not the file's.
  bool shrank() const { return shrank_ != 0; }

 private:
  friend struct MappedFileGuard;

  // Reads or maps the file open at fd, of size_ bytes, and closes fd.
  bool load(int fd, std::string& error);

  // The file's bytes, when it was read rather than mapped; not zeroed first, as every byte is
  // read into it (or zeroed when the file shrinks).
  std::unique_ptr<unsigned char[]> read_;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  volatile std::sig_atomic_t shrank_ = 0;
  MappedFile* previous_ = nullptr;  // the mapping this thread opened before, while open
};

// A file of which only some parts are read: a buffer the file's size, zeros but where read. For
// a reader that needs a few known places of a file (the headers and the link-edit data, not
// the code), without copying the rest.
class PartlyReadFile {
 public:
  PartlyReadFile() = default;
  PartlyReadFile(const PartlyReadFile&) = delete;
  PartlyReadFile& operator=(const PartlyReadFile&) = delete;
  // Must end on the thread that opened it.
  ~PartlyReadFile();

  // Opens the file, with the checks and messages of MappedFile::open; nothing is read yet.
  bool open(const char* path, std::string& error);
  // Reads [offset, offset + length), cut at the file's end, into its place in bytes(). False
  // on a read error, with error set to the reason.
  bool read(std::uint64_t offset, std::uint64_t length, std::string& error);
  // Reads [offset, offset + length), cut at the file's end, into into instead (length bytes;
  // what lies past the end stays as it was), for a part that the caller keeps.
  bool readInto(std::uint64_t offset, std::uint64_t length, unsigned char* into, std::string& error);

  std::span<const unsigned char> bytes() const { return {data_, size_}; }
  // True when the file lost bytes since it was opened: what was read of them is zeros.
  bool shrank() const { return shrank_; }

 private:
  int fd_ = -1;
  unsigned char* data_ = nullptr;  // the thread's scratch buffer, else its own
  bool fromScratch_ = false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> written_;  // in the scratch buffer
  std::size_t size_ = 0;
  bool shrank_ = false;
};

}  // namespace obrelle::macho
