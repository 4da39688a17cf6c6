// A bounded window onto the bytes of a file (or of one slice of it) in a known byte order.
// Every read from the file goes through copyOut(), which checks offset and size against the
// window in 64-bit arithmetic before it copies; records are then byte-swapped as needed.
// Nothing ever casts a pointer into the file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "otool/macho/ByteSwap.h"

namespace obrelle::macho {

class ByteView {
 public:
  ByteView() = default;
  ByteView(std::span<const unsigned char> bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}
  // Bytes in big-endian order whatever the host's, as code signatures are written.
  static ByteView bigEndian(std::span<const unsigned char> bytes) {
    return ByteView(bytes, std::endian::native == std::endian::little);
  }

  std::uint64_t size() const { return bytes_.size(); }
  std::span<const unsigned char> bytes() const { return bytes_; }
  // The same bytes, read in the given byte order.
  ByteView withByteOrder(bool swapped) const { return ByteView(bytes_, swapped); }
  bool swapped() const { return swapped_; }

  // True when [offset, offset + length) lies inside the window.
  bool contains(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size() && length <= size() - offset;
  }

  // The one checked read: copies length bytes at offset into dest, or answers false and copies
  // nothing when they do not all lie inside the window.
  bool copyOut(std::uint64_t offset, std::uint64_t length, void* dest) const;

  // A record of type T at offset, in host byte order.
  template <typename T>
  std::optional<T> read(std::uint64_t offset) const {
    T value;
    if (!copyOut(offset, sizeof(T), &value)) return std::nullopt;
    if (swapped_) swapFields(value);
    return value;
  }

  // The window [offset, offset + length) of this one, in the same byte order.
  std::optional<ByteView> window(std::uint64_t offset, std::uint64_t length) const;

  // The NUL-terminated text that starts at offset, without its NUL; nothing when offset is
  // outside the window or no NUL follows inside it.
  std::optional<std::string_view> cString(std::uint64_t offset) const;

 private:
  std::span<const unsigned char> bytes_;
  bool swapped_ = false;
};

}  // namespace obrelle::macho
