#include "otool/listing/TextBuffer.h"

#include <charconv>

namespace obrelle::listing {

namespace {

std::string_view format(char (&buffer)[32], std::uint64_t value, int base) {
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
  return std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

std::string_view formatSigned(char (&buffer)[32], std::int64_t value) {
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

}  // namespace

TextBuffer& TextBuffer::dec(std::uint64_t value) {
  char buffer[32];
  return *this << format(buffer, value, 10);
}

TextBuffer& TextBuffer::sdec(std::int64_t value) {
  char buffer[32];
  return *this << formatSigned(buffer, value);
}

TextBuffer& TextBuffer::dec(std::uint64_t value, int width) {
  char buffer[32];
  return right(format(buffer, value, 10), width);
}

TextBuffer& TextBuffer::sdec(std::int64_t value, int width) {
  char buffer[32];
  return right(formatSigned(buffer, value), width);
}

TextBuffer& TextBuffer::hex(std::uint64_t value, int digits) {
  if (full()) return *this;
  char buffer[32];
  const std::string_view text = format(buffer, value, 16);
  text_.append("0x");
  if (static_cast<int>(text.size()) < digits) text_.append(static_cast<std::size_t>(digits) - text.size(), '0');
  return *this << text;
}

TextBuffer& TextBuffer::hexUpper(std::uint64_t value, int digits) {
  if (full()) return *this;
  char buffer[32];
  const std::string_view text = format(buffer, value, 16);
  if (static_cast<int>(text.size()) < digits) text_.append(static_cast<std::size_t>(digits) - text.size(), '0');
  for (char c : text) text_.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
  return *this;
}

TextBuffer& TextBuffer::name(std::string_view text) {
  if (full()) return *this;
  for (char c : text) text_.push_back(shownByte(c));
  return *this;
}

TextBuffer& TextBuffer::right(std::string_view text, int width) {
  if (full()) return *this;
  if (static_cast<int>(text.size()) < width) text_.append(static_cast<std::size_t>(width) - text.size(), ' ');
  return *this << text;
}

}  // namespace obrelle::listing
