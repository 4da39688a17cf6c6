#include "CStringText.h"

namespace obrelle {

namespace {

bool isValidUtf8(ByteSpan bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    std::size_t follow = 0;
    std::uint32_t minimum = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      follow = 1, minimum = 0x80, code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      follow = 2, minimum = 0x800, code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      follow = 3, minimum = 0x10000, code = lead & 0x07u;
    } else {
      return false;
    }
    if (bytes.size() - i <= follow) return false;
    for (std::size_t k = 1; k <= follow; ++k) {
      const std::uint8_t next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += follow + 1;
  }
  return true;
}

}  // namespace

std::string stringWithCString(ByteSpan bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes.begin(), bytes.end());
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::optional<std::string> asciiString(ByteSpan bytes) {
  for (std::uint8_t b : bytes)
    if (b >= 0x80) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace obrelle
