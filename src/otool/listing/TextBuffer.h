// The text of a listing, built in memory and written out in one go. Numbers are formatted
// with std::to_chars: no locale, no iostreams, nothing to set up when the program starts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace obrelle::listing {

class TextBuffer {
 public:
  TextBuffer() { text_.reserve(16384); }

  TextBuffer& operator<<(std::string_view text) {
    text_.append(text);
    return *this;
  }
  TextBuffer& operator<<(char c) {
    text_.push_back(c);
    return *this;
  }
  // Unsigned and signed decimal.
  TextBuffer& dec(std::uint64_t value);
  TextBuffer& sdec(std::int64_t value);
  // Decimal, right-aligned in width columns (printf's "%*u" and "%*d").
  TextBuffer& dec(std::uint64_t value, int width);
  TextBuffer& sdec(std::int64_t value, int width);
  // "0x" and lower-case hex digits, zero-padded to at least digits (printf's "0x%0*x").
  TextBuffer& hex(std::uint64_t value, int digits = 1);
  // Upper-case hex digits, zero-padded, without "0x".
  TextBuffer& hexUpper(std::uint64_t value, int digits);
  // Text taken from the file: control bytes become "?", so that a name cannot start a line
  // of its own in a listing that others parse line by line.
  TextBuffer& name(std::string_view text);
  // text right-aligned in width columns.
  TextBuffer& right(std::string_view text, int width);

  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace obrelle::listing
