// The text of a listing, built in memory and written out in one go. Numbers are formatted
// with std::to_chars: no locale, no iostreams, nothing to set up when the program starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace obrelle::listing {

// A byte of text taken from the file as a listing shows it: control bytes become "?", so that
// a name cannot start a line of its own in a listing that others parse line by line.
constexpr char shownByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f ? '?' : c;
}

class TextBuffer {
 public:
  TextBuffer() : TextBuffer(16384) {}
  // For a few short texts at a time, such as one field's.
  explicit TextBuffer(std::size_t reserved) { text_.reserve(reserved); }

  TextBuffer& operator<<(std::string_view text) {
    if (!full()) text_.append(text);
    return *this;
  }
  TextBuffer& operator<<(char c) {
    if (!full()) text_.push_back(c);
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
  // Text taken from the file, each byte as shownByte() shows it.
  TextBuffer& name(std::string_view text);
  // text right-aligned in width columns.
  TextBuffer& right(std::string_view text, int width);

  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

  // Once the text holds limit bytes or more, what is added is dropped: a listing made for a
  // reader that takes no more than limit bytes stops growing there, whatever the file holds.
  // The text then ends with a piece cut anywhere, and is only good for knowing its length is
  // at least limit.
  void setLimit(std::size_t limit) { limit_ = limit; }
  bool full() const { return text_.size() >= limit_; }

 private:
  std::string text_;
  std::size_t limit_ = std::numeric_limits<std::size_t>::max();
};

}  // namespace obrelle::listing
