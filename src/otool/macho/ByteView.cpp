/*
 * Bounds-checked copying, narrowing and text lookup over the window; each tests its range before
 * any pointer arithmetic or cast to size_t.
 */
#include "otool/macho/ByteView.h"

#include <cstring>

namespace obrelle::macho {

bool ByteView::copyOut(std::uint64_t offset, std::uint64_t length, void* dest) const {
  if (!contains(offset, length)) return false;
  // An empty range is valid even in an empty view, whose data() may be null, and memcpy must not
  // be given a null pointer.
  if (length != 0) std::memcpy(dest, bytes_.data() + offset, static_cast<std::size_t>(length));
  return true;
}

std::optional<ByteView> ByteView::window(std::uint64_t offset, std::uint64_t length) const {
  if (!contains(offset, length)) return std::nullopt;
  return ByteView(bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)), swapped_);
}

std::optional<std::string_view> ByteView::cString(std::uint64_t offset) const {
  // An offset equal to size() fails too, as no NUL can follow it.
  if (offset >= size()) return std::nullopt;
  const std::size_t start = static_cast<std::size_t>(offset);
  const void* nul = std::memchr(bytes_.data() + start, 0, bytes_.size() - start);
  if (nul == nullptr) return std::nullopt;
  const auto length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - (bytes_.data() + start));
  return std::string_view(reinterpret_cast<const char*>(bytes_.data() + start), length);
}

}  // namespace obrelle::macho
