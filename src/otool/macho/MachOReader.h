// Turns the bytes of a file into the records of one Mach-O image: picks the slice of a
// universal file, reads the header and walks the load commands, checking every offset, size
// and count against the bytes before it uses them. What is sound becomes records; what is not
// becomes a problem that names the place, and the walk stops where it can no longer trust
// the layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "otool/macho/ByteView.h"
#include "otool/macho/MachOFormat.h"

namespace obrelle::macho {

struct LoadCommandRecord {
  std::uint32_t index = 0;
  std::uint32_t cmd = 0;
  std::uint32_t cmdsize = 0;
  std::uint64_t offset = 0;  // from the start of the image
  ByteView bytes;            // exactly the command's cmdsize bytes

  // A fixed-size command record; nothing when cmdsize is too small to hold it.
  template <typename T>
  std::optional<T> as() const {
    return bytes.read<T>(0);
  }
  // The NUL-terminated text at a command-relative offset; nothing when the offset lies
  // outside the command or no NUL follows inside it.
  std::optional<std::string_view> text(std::uint32_t offsetInCommand) const { return bytes.cString(offsetInCommand); }
};

struct Image {
  ByteView data;  // the whole image: the thin file, or the chosen slice
  bool is64 = false;
  MachHeader header{};
  std::vector<LoadCommandRecord> commands;  // the sound ones, in file order
  std::vector<std::string> problems;        // each names the load command and what is wrong
};

struct ReadResult {
  std::optional<Image> image;
  std::string error;  // why there is no image at all
};

// Reads the image in file. For a universal file, archName picks the slice by name; when it is
// empty the slice of the host's architecture is taken if there is one, else the first.
ReadResult readImage(std::span<const unsigned char> file, std::string_view archName = {});

// The Objective-C image-info section: where it is, and its two words when they can be read.
struct ObjCImageInfoSection {
  std::string segmentName;
  std::string sectionName;
  std::optional<ObjCImageInfo> info;
  std::string problem;  // set when info could not be read
};

// The first section named __objc_imageinfo (or __image_info in segment __OBJC), if any.
std::optional<ObjCImageInfoSection> findObjCImageInfo(const Image& image);

// A fixed-width name field (segname, sectname) as text: up to its first NUL, at most 16 bytes.
std::string_view fixedName(const char (&field)[16]);

}  // namespace obrelle::macho
