// A reader for the old text form of property lists, as far as information property lists use
// it. It reads the text once from left to right, recursing only into arrays and dictionaries
// and only as deep as allowed, and gives up at the first thing it cannot read.
#include "foundation/TextPropertyList.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "foundation/CStringText.h"

namespace obrelle {

namespace {

// What an escape gives for a character it cannot name: an octal byte from the old 8-bit
// encoding, whose table we do not carry, or half of a UTF-16 surrogate pair.
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

bool isBareCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The value of a hexadecimal digit, or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

class Reader {
 public:
  Reader(std::string_view text, int deepestNesting) : text_(text), deepestNesting_(deepestNesting) {}

  InfoDictionaryRef topLevelDictionary() {
    if (!skipSpace() || atEnd() || peek() != '{') return nullptr;
    std::optional<InfoValue> value;
    if (!readValue(0, value) || !value || !skipSpace() || !atEnd()) return nullptr;
    return value->dictionary();
  }

 private:
  bool atEnd() const { return position_ >= text_.size(); }
  char peek() const { return text_[position_]; }

  // Moves past whitespace and comments; false for a block comment that never ends.
  bool skipSpace() {
    while (!atEnd()) {
      if (isCSpace(peek())) {
        ++position_;
        continue;
      }
      if (peek() != '/' || position_ + 1 >= text_.size()) return true;
      const char next = text_[position_ + 1];
      if (next == '/') {
        const std::size_t end = text_.find_first_of("\n\r", position_ + 2);
        position_ = end == std::string_view::npos ? text_.size() : end;
      } else if (next == '*') {
        const std::size_t end = text_.find("*/", position_ + 2);
        if (end == std::string_view::npos) return false;
        position_ = end + 2;
      } else {
        return true;  // a bare string that starts with "/"
      }
    }
    return true;
  }

  // The value that starts at the next token, into value; data leaves value empty. False for
  // anything malformed or nested too deep.
  bool readValue(int depth, std::optional<InfoValue>& value) {
    if (depth > deepestNesting_ || !skipSpace() || atEnd()) return false;
    switch (peek()) {
      case '{':
        return readDictionary(depth, value);
      case '(':
        return readArray(depth, value);
      case '<':
        return skipData();
      default: {
        std::optional<std::string> text = readString();
        if (!text) return false;
        value = InfoValue(std::move(*text));
        return true;
      }
    }
  }

  bool readDictionary(int depth, std::optional<InfoValue>& result) {
    ++position_;  // '{'
    auto dictionary = InfoDictionary::make();
    for (;;) {
      if (!skipSpace() || atEnd()) return false;
      if (peek() == '}') break;
      std::optional<std::string> key = readString();
      if (!key || !skipSpace() || atEnd() || peek() != '=') return false;
      ++position_;
      std::optional<InfoValue> value;
      if (!readValue(depth + 1, value)) return false;
      // A later entry replaces an earlier one, even when it is data and so left out.
      if (value)
        dictionary->setObject(std::move(*value), std::move(*key));
      else
        dictionary->removeObjectForKey(*key);
      if (!skipSpace() || atEnd()) return false;
      if (peek() == ';')
        ++position_;
      else if (peek() != '}')  // the last ";" is often left out
        return false;
    }
    ++position_;  // '}'
    result = InfoValue(std::move(dictionary));
    return true;
  }

  bool readArray(int depth, std::optional<InfoValue>& result) {
    ++position_;  // '('
    auto array = InfoArray::make();
    for (;;) {
      if (!skipSpace() || atEnd()) return false;
      if (peek() == ')') break;
      std::optional<InfoValue> value;
      if (!readValue(depth + 1, value)) return false;
      if (value) array->append(std::move(*value));
      if (!skipSpace() || atEnd()) return false;
      if (peek() == ',')
        ++position_;
      else if (peek() != ')')
        return false;
    }
    ++position_;  // ')'
    result = InfoValue(std::move(array));
    return true;
  }

  // "<0fbd 7731>": whole bytes of hexadecimal digits, spaces allowed. Read past, not kept.
  bool skipData() {
    ++position_;  // '<'
    std::size_t digits = 0;
    for (; !atEnd(); ++position_) {
      const char c = peek();
      if (c == '>') {
        ++position_;
        return digits % 2 == 0;
      }
      if (hexValue(c) >= 0)
        ++digits;
      else if (!isCSpace(c))
        return false;
    }
    return false;
  }

  // A quoted or a bare string; none when neither starts here or the quote never closes.
  std::optional<std::string> readString() {
    const char first = peek();
    if (first == '"' || first == '\'') return readQuoted(first);
    if (!isBareCharacter(first)) return std::nullopt;
    const std::size_t start = position_;
    while (!atEnd() && isBareCharacter(peek())) ++position_;
    return std::string(text_.substr(start, position_ - start));
  }

  // The bytes between the quotes stay as they are; only escapes are replaced.
  std::optional<std::string> readQuoted(char quote) {
    ++position_;
    const char stops[] = {quote, '\\', '\0'};
    std::string text;
    for (;;) {
      const std::size_t stop = text_.find_first_of(stops, position_);
      if (stop == std::string_view::npos) return std::nullopt;
      text.append(text_.substr(position_, stop - position_));
      position_ = stop + 1;
      if (text_[stop] == quote) return text;
      if (!readEscape(text)) return std::nullopt;
    }
  }

  // What follows a backslash, appended to text.
  bool readEscape(std::string& text) {
    if (atEnd()) return false;
    const char c = text_[position_++];
    switch (c) {
      case 'a':
        text += '\a';
        return true;
      case 'b':
        text += '\b';
        return true;
      case 'f':
        text += '\f';
        return true;
      case 'n':
        text += '\n';
        return true;
      case 'r':
        text += '\r';
        return true;
      case 't':
        text += '\t';
        return true;
      case 'v':
        text += '\v';
        return true;
      case 'U':
        return readUnicodeEscape(text);
      default:
        break;
    }
    if (!isOctalDigit(c)) {
      text += c;  // a quote, a backslash, or any other character stands for itself
      return true;
    }
    unsigned code = static_cast<unsigned>(c - '0');
    for (int i = 1; i < 3 && !atEnd() && isOctalDigit(peek()); ++i)
      code = code * 8 + static_cast<unsigned>(text_[position_++] - '0');
    if (code > 0377) return false;
    appendUtf8(text, code < 0200 ? code : kReplacementCharacter);
    return true;
  }

  // One to four hexadecimal digits: a UTF-16 unit; none without a digit.
  std::optional<std::uint32_t> readUtf16Unit() {
    std::uint32_t unit = 0;
    int count = 0;
    for (; count < 4 && !atEnd() && hexValue(peek()) >= 0; ++count)
      unit = unit * 16 + static_cast<std::uint32_t>(hexValue(text_[position_++]));
    if (count == 0) return std::nullopt;
    return unit;
  }

  // "\U" and a UTF-16 unit; a high surrogate joins a low one in the next "\U" escape.
  bool readUnicodeEscape(std::string& text) {
    const std::optional<std::uint32_t> unit = readUtf16Unit();
    if (!unit) return false;
    std::uint32_t code = *unit;
    if (code >= 0xD800 && code < 0xDC00 && text_.substr(position_, 2) == "\\U") {
      const std::size_t resume = position_;
      position_ += 2;
      const std::optional<std::uint32_t> low = readUtf16Unit();
      if (low && *low >= 0xDC00 && *low < 0xE000)
        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
      else
        position_ = resume;  // read as an escape of its own
    }
    appendUtf8(text, code >= 0xD800 && code < 0xE000 ? kReplacementCharacter : code);
    return true;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  int deepestNesting_;
};

}  // namespace

InfoDictionaryRef dictionaryFromTextPropertyList(std::string_view text, int deepestNesting) {
  return Reader(text, deepestNesting).topLevelDictionary();
}

}  // namespace obrelle
