// A file written whole or not at all: the text goes to a temporary file beside it, which
// takes its name only once everything is on disk, so a reader (or a CI upload) never meets
// half a report.
#pragma once

#include <string>
#include <string_view>

namespace obrelle::report {

class AtomicFile {
 public:
  explicit AtomicFile(std::string path) : path_(std::move(path)) {}
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // A file never committed is removed: the old one at path, if any, stays as it was.
  ~AtomicFile();

  // Makes the temporary file; false, with the reason in why, when it cannot be made.
  bool open(std::string& why);
  bool write(std::string_view text);
  // Flushes the file to disk and gives it its name; false, with why, when anything failed.
  bool commit(std::string& why);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  int writeError_ = 0;
};

}  // namespace obrelle::report
