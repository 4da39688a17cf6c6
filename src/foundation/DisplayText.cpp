#include "foundation/DisplayText.h"

#include <cstdint>

namespace obrelle {

namespace {

// The length of the valid UTF-8 sequence at i, or 0 when the byte there does not begin one.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t follow = 0;
  std::uint32_t minimum = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    follow = 1, minimum = 0x80, code = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    follow = 2, minimum = 0x800, code = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    follow = 3, minimum = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (bytes.size() - i <= follow) return 0;
  for (std::size_t k = 1; k <= follow; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past the last code point are not UTF-8.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return follow + 1;
}

bool isControl(std::string_view sequence) {
  const auto lead = static_cast<std::uint8_t>(sequence[0]);
  if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
  // U+0080 to U+009F, which some terminals obey as controls too.
  return sequence.size() == 2 && lead == 0xC2 && static_cast<std::uint8_t>(sequence[1]) < 0xA0;
}

void appendEscaped(std::string& out, std::string_view sequence) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : sequence) {
    const auto b = static_cast<std::uint8_t>(c);
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
}

std::string escaped(std::string_view bytes, bool escapeControls) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8SequenceLength(bytes, i);
    const std::string_view sequence = bytes.substr(i, length == 0 ? 1 : length);
    // A backslash is escaped too, so that "\x41" in a shown name is always the four bytes
    // of a stray byte's escape and never a name's own text: the escapes read back one way.
    if (length == 0 || sequence == "\\" || (escapeControls && isControl(sequence)))
      appendEscaped(out, sequence);
    else
      out += sequence;
    i += sequence.size();
  }
  return out;
}

}  // namespace

std::string utf8WithEscapedBytes(std::string_view bytes) { return escaped(bytes, false); }

std::string displayText(std::string_view bytes) { return escaped(bytes, true); }

}  // namespace obrelle
