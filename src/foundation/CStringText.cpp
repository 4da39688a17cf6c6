#include "foundation/CStringText.h"

namespace obrelle {

std::string stringWithCString(ByteSpan bytes) { return std::string(bytes.begin(), bytes.end()); }

std::optional<std::string> asciiString(ByteSpan bytes) {
  for (std::uint8_t b : bytes)
    if (b >= 0x80) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace obrelle
