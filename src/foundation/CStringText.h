// Turning listing bytes into text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace obrelle {

using ByteSpan = std::span<const std::uint8_t>;

// Bytes in the default C-string encoding. Bytes below 128 are ASCII. For the rest we read
// UTF-8 when the bytes form valid UTF-8 (what today's tools and file systems write) and
// Latin-1 otherwise, so every byte still gives a character and the text is always valid
// UTF-8 for the views and the JSON report.
std::string stringWithCString(ByteSpan bytes);

// The bytes as ASCII text, or none when one of them is 128 or above.
std::optional<std::string> asciiString(ByteSpan bytes);

}  // namespace obrelle
