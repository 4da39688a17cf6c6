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

// One architecture entry of a universal header, as the file gives it.
struct UniversalSlice {
  std::uint32_t cputype = 0;
  std::uint32_t cpusubtype = 0;  // with its capability bits
  std::uint64_t offset = 0;      // from the start of the file
  std::uint64_t size = 0;
  std::uint32_t align = 0;  // the slice's alignment is 2^align
};

struct UniversalHeaders {
  bool is64 = false;           // 64-bit architecture entries
  std::uint32_t magic = 0;     // kFatMagic or kFatMagic64
  std::uint32_t nfatArch = 0;  // the count the header claims
  // Every entry, in file order; empty when they do not all lie inside the file.
  std::vector<UniversalSlice> slices;
  // What is wrong with the layout: no entries, entries or slices past the end of the file,
  // slices inside the headers, misaligned, overlapping or naming the same architecture twice.
  // At most a screenful: the last line says how many more there were.
  std::vector<std::string> problems;
};

// The universal header and its architecture entries; nothing when file is not a universal
// file (a thin Mach-O file, or no Mach-O file at all). Universal headers are big-endian
// whatever the slices are, so the magic counts only in that byte order.
std::optional<UniversalHeaders> readUniversalHeaders(std::span<const unsigned char> file);

// What is wrong inside the slices of a universal file whose layout is sound: a slice that is
// neither a Mach-O image nor an archive, whose Mach header names another processor type than
// its entry, or whose header and load commands are broken. Each problem names the slice.
std::vector<std::string> universalSliceProblems(std::span<const unsigned char> file, const UniversalHeaders& headers);

// The architecture name of every slice of file, in the order of the universal header, or the
// one name of a thin file; empty when file is neither, or its headers do not lie inside it.
// Names come from architectureName(), so a processor without a name gets
// "cputype N cpusubtype M". The slices' contents are not read.
std::vector<std::string> architectureNames(std::span<const unsigned char> file);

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
