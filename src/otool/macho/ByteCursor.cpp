/*
 * Decodes a byte stream item by item: each read starts at offset_, moves it past what it consumed
 * and returns the value. All reads share one failure state, kept as the text in failure_. A read
 * that runs off the end or meets a malformed item records a reason and returns nothing, and from
 * then on every read returns nothing at once.
 */
#include "otool/macho/ByteCursor.h"

namespace obrelle::macho {

// The first reason wins. Since failed() only tests whether this text is empty, a reason must never
// be empty.
void ByteCursor::fail(std::string reason) {
  if (failure_.empty()) failure_ = std::move(reason);
}

std::optional<std::uint8_t> ByteCursor::byte() {
  if (failed()) return std::nullopt;
  // Bytes need no byte order: read straight from the span, on the hot path of every stream.
  const std::span<const unsigned char> bytes = bytes_.bytes();
  if (offset_ >= bytes.size()) {
    fail("offset " + std::to_string(offset_) + " lies past the end (" + std::to_string(bytes_.size()) + " bytes)");
    return std::nullopt;
  }
  return bytes[offset_++];
}

std::optional<std::uint64_t> ByteCursor::uleb() {
  if (failed()) return std::nullopt;
  const std::uint64_t start = offset_;
  const std::span<const unsigned char> bytes = bytes_.bytes();
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    if (offset_ >= bytes.size()) {
      fail("ULEB128 at offset " + std::to_string(start) + " runs past the end (" + std::to_string(bytes_.size()) +
           " bytes)");
      return std::nullopt;
    }
    // Seven payload bits per byte, lowest group first: 0xE5 0x8E 0x26 gives 0x65 + (0x0E << 7) +
    // (0x26 << 14) = 624485.
    const unsigned char next = bytes[offset_++];
    const std::uint64_t bits = next & 0x7f;
    // The tenth byte may hold only the 64th bit; anything above it is lost.
    if (shift >= 64 || (shift == 63 && bits > 1)) {
      fail("ULEB128 at offset " + std::to_string(start) + " overflows 64 bits");
      return std::nullopt;
    }
    value |= bits << shift;
    if ((next & 0x80) == 0) return value;
  }
}

std::optional<std::int64_t> ByteCursor::sleb() {
  if (failed()) return std::nullopt;
  const std::uint64_t start = offset_;
  const std::span<const unsigned char> bytes = bytes_.bytes();
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    if (offset_ >= bytes.size()) {
      fail("SLEB128 at offset " + std::to_string(start) + " runs past the end (" + std::to_string(bytes_.size()) +
           " bytes)");
      return std::nullopt;
    }
    const unsigned char next = bytes[offset_++];
    const std::uint64_t bits = next & 0x7f;
    if (shift >= 64) {
      fail("SLEB128 at offset " + std::to_string(start) + " overflows 64 bits");
      return std::nullopt;
    }
    value |= bits << shift;
    if ((next & 0x80) == 0) {
      // Bit 6 of the last byte is the sign, copied into all higher bits: the single byte 0x7E
      // becomes -2. Once the groups reach bit 63 there is nothing left to fill, and a shift by 64
      // or more would be undefined.
      if (shift + 7 < 64 && (bits & 0x40) != 0) value |= ~std::uint64_t{0} << (shift + 7);
      return static_cast<std::int64_t>(value);
    }
  }
}

std::optional<std::string_view> ByteCursor::cString() {
  if (failed()) return std::nullopt;
  const auto text = bytes_.cString(offset_);
  if (!text) {
    fail("the text at offset " + std::to_string(offset_) + " has no terminating NUL");
    return std::nullopt;
  }
  offset_ += text->size() + 1;
  return text;
}

}  // namespace obrelle::macho
