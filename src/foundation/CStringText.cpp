/*
 * Turns raw bytes and listing text into strings, trimmed views and numbers; text that cannot be
 * converted comes back as an empty optional, not an exception.
 */
#include "foundation/CStringText.h"

#include <charconv>

namespace obrelle {

std::string stringWithCString(ByteSpan bytes) { return std::string(bytes.begin(), bytes.end()); }

std::optional<std::string> asciiString(ByteSpan bytes) {
  for (std::uint8_t b : bytes)
    if (b >= 0x80) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && isCSpace(line.front())) line.remove_prefix(1);
  while (!line.empty() && isCSpace(line.back())) line.remove_suffix(1);
  return line;
}

std::optional<std::uint32_t> decimalValue(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // "12a" stops before end and is refused, though value already holds 12; 4294967296 gives an
  // error.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace obrelle
