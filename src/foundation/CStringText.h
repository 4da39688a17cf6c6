// Turning listing bytes into the strings of records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace obrelle {

using ByteSpan = std::span<const std::uint8_t>;

// The bytes as they are. Install names and paths are bytes on every file system, so a name
// cut from a listing must reach the file system unchanged; DisplayText.h makes text of it
// where people read it.
std::string stringWithCString(ByteSpan bytes);

// The bytes as ASCII text, or none when one of them is 128 or above.
std::optional<std::string> asciiString(ByteSpan bytes);

}  // namespace obrelle
