// obrelle-otool's work as functions. main() is a thin program over run(); the inspection makes
// the same listings in its own process with listingOfArguments(), into one buffer that holds,
// byte for byte, what the program writes into a pipe that takes both its streams, or from one
// read of a file with FileListings. Nothing here but a FileListings, of its own file, keeps
// state between calls: listings of different files may be made on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "otool/macho/FileInput.h"

namespace obrelle::tool {

// Where a run writes. Standard output gets a file's listing in one piece, and always before
// the messages about that file, so that the two streams interleave in a sensible order when
// they share a pipe.
class Output {
 public:
  virtual ~Output() = default;
  virtual void standardOutput(std::string_view text) = 0;
  virtual void standardError(std::string_view text) = 0;
  // How many more bytes this output takes; a listing stops growing past that.
  virtual std::size_t room() const { return std::numeric_limits<std::size_t>::max(); }
};

// The option code of --symbols. It is no letter: the classic tool's letters stay free for
// the listings that take their shapes.
inline constexpr char kSymbolsOption = '+';
// The option code of --signature, for the same reason.
inline constexpr char kSignatureOption = '#';

// Lists the file at path for option ('h', 'l', 'L', 'o', 'D', 'f', kSymbolsOption or kSignatureOption; arch picks the
// slice of a universal file, empty for the host's or else the first): the listing, then one message "obrelle-otool:
// PATH: reason\n" per problem. Answers false when the file could not be read whole, or had a problem.
bool listFile(const char* path, char option, std::string_view arch, Output& out);

// The message that follows a listing for each problem of the file at path:
// "obrelle-otool: PATH: problem\n", with the bytes of both shown as a listing shows a name's.
std::string problemMessage(std::string_view path, std::string_view problem);

// The whole program over its arguments (without the program's name), as the command line
// gives them: options, usage errors, --help, --version and every file in turn. Answers the
// exit status: 0 every file read whole, 1 a file could not be read or had a problem, 2 a
// usage error.
int run(std::span<const char* const> arguments, Output& out);

// What run() writes for arguments, both streams in one buffer in the order written.
struct Listing {
  std::vector<std::uint8_t> bytes;  // at most limit bytes
  int status = 0;
  bool truncated = false;  // the run wrote limit bytes or more: bytes holds the first limit
};
// A listing whose output reaches limit is cut there, and made no further than needed to know
// it: memory stays near limit whatever the file holds.
Listing listingOfArguments(const std::vector<std::string>& arguments,
                           std::size_t limit = std::numeric_limits<std::size_t>::max());

// Several listings of one file from one read of it: an inspection lists a file four or five
// times, and reading it once for each was much of the work. Each listing is what
// listingOfArguments() gives for {"-arch", arch (when not empty), the option, path}, and is
// made when asked for. The file is read at the first listing and kept until this ends; a file
// that shrinks while it is listed makes that listing, and those after it, say so. Lives on the
// thread that made it, and ends after any MappedFile that thread opened later.
class FileListings {
 public:
  explicit FileListings(std::string path);
  FileListings(const FileListings&) = delete;
  FileListings& operator=(const FileListings&) = delete;

  // option as listFile() takes it.
  Listing listing(char option, std::string_view arch = {}, std::size_t limit = std::numeric_limits<std::size_t>::max());

  // The file as the listings read it, for a reader of its records that makes no listing: read
  // now when no listing has read it yet; none when it cannot be read, with the reason in error
  // (what a listing's message would say).
  const macho::MappedFile* file(std::string& error);

 private:
  void open();

  std::string path_;
  bool opened_ = false;
  bool readable_ = false;
  macho::MappedFile file_;
  std::string openError_;  // why the file could not be read, when opened_ and not readable_
};

}  // namespace obrelle::tool
