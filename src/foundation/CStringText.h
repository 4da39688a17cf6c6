// Turning listing bytes into the strings of records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace obrelle {

using ByteSpan = std::span<const std::uint8_t>;

// The bytes as they are. Install names and paths are bytes on every file system, so a name
// cut from a listing must reach the file system unchanged; DisplayText.h makes text of it
// where people read it.
std::string stringWithCString(ByteSpan bytes);

// The bytes as ASCII text, or none when one of them is 128 or above.
std::optional<std::string> asciiString(ByteSpan bytes);

// White space as the C locale has it (space, tab, line feed, vertical tab, form feed,
// carriage return), for a char or a byte; never a byte of 128 or above.
constexpr bool isCSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// line without white space at either end.
std::string_view trimmed(std::string_view line);

// A number as the listings print one in decimal: digits only, within 32 bits; none for
// anything else (no digits, a sign, white space, a larger number).
std::optional<std::uint32_t> decimalValue(std::string_view text);

}  // namespace obrelle
