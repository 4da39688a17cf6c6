#include "aboutry/RtfReader.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace obrelle {

namespace {

// Groups nest this deep in no credits file; deeper input is taken for something else.
constexpr std::size_t kDeepestGroup = 512;

enum class Destination { Text, ColorTable, Skipped };

struct CharacterState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 0;  // 0: the view's own size
  int color = 0;       // 0: the view's own colour
};

struct GroupState {
  CharacterState character;
  int unicodeSkip = 1;  // \ucN: fallback characters after each \uN
  Destination destination = Destination::Text;
};

struct Run {
  QString text;
  CharacterState format;
};

struct Paragraph {
  Qt::Alignment alignment = Qt::AlignLeft;
  std::vector<Run> runs;
};

// Bytes 0x80 to 0x9f of Windows-1252, the code page of RTF written on every common system;
// the other bytes are the same as in Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                                       0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                                       0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                                       0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

QChar fromWindows1252(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xa0) return QChar(kWindows1252High[byte - 0x80]);
  return QChar(static_cast<char16_t>(byte));
}

bool isSkippedDestination(std::string_view word) {
  // clang-format off
  static constexpr std::string_view kSkipped[] = {
      "fonttbl", "filetbl", "stylesheet", "listtable", "listoverridetable", "revtbl", "rsidtbl",
      "info", "pict", "object", "header", "headerl", "headerr", "headerf", "footer", "footerl",
      "footerr", "footerf", "footnote", "xmlnstbl", "themedata", "colorschememapping",
      "latentstyles", "datastore", "generator", "fldinst"};
  // clang-format on
  for (std::string_view skipped : kSkipped) {
    if (word == skipped) return true;
  }
  return false;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  explicit Parser(const QByteArray& rtf) : input_(rtf.constData(), static_cast<std::size_t>(rtf.size())) {}

  bool parse() {
    if (input_.substr(0, 5) != "{\\rtf") return false;
    while (position_ < input_.size()) {
      const char c = input_[position_++];
      switch (c) {
        case '{':
          if (groups_.size() >= kDeepestGroup) return false;
          groups_.push_back(groups_.empty() ? GroupState{} : groups_.back());
          pendingSkip_ = 0;
          break;
        case '}':
          if (groups_.empty()) return false;
          groups_.pop_back();
          pendingSkip_ = 0;
          if (groups_.empty()) return true;  // the document's group is closed: the end
          break;
        case '\\':
          if (!controlSequence()) return false;
          break;
        case '\r':
        case '\n':
          break;  // line breaks in the file are only there to keep its lines short
        default:
          byte(static_cast<unsigned char>(c));
          break;
      }
    }
    return false;  // the document's group never closed
  }

  // The paragraph that is open at the end takes the alignment then in force.
  void finish() { paragraphs_.back().alignment = alignment_; }

  const std::vector<Paragraph>& paragraphs() const { return paragraphs_; }
  const std::vector<std::optional<QColor>>& colors() const { return colors_; }

 private:
  GroupState& state() { return groups_.back(); }

  // After a control word or symbol; false when the input ends inside it.
  bool controlSequence() {
    if (position_ >= input_.size()) return false;
    const char c = input_[position_];
    if (isLetter(c)) return controlWord();
    ++position_;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        text(QChar(static_cast<char16_t>(c)));
        break;
      case '~':
        text(QChar(char16_t{0x00a0}));
        break;
      case '_':
        text(QChar(char16_t{0x2011}));
        break;
      case '-':
        break;  // an optional hyphen: only where a line may break
      case '*':
        state().destination = Destination::Skipped;
        break;
      case '\'': {
        if (position_ + 2 > input_.size()) return false;
        const int high = hexDigit(input_[position_]);
        const int low = hexDigit(input_[position_ + 1]);
        position_ += 2;
        if (high >= 0 && low >= 0) byte(static_cast<unsigned char>(high * 16 + low));
        break;
      }
      case '\r':
      case '\n':
        word("par", std::nullopt);
        break;
      default:
        break;
    }
    return true;
  }

  bool controlWord() {
    const std::size_t start = position_;
    while (position_ < input_.size() && isLetter(input_[position_])) ++position_;
    const std::string_view name = input_.substr(start, position_ - start);
    std::optional<int> parameter;
    bool negative = false;
    if (position_ < input_.size() && input_[position_] == '-') {
      negative = true;
      ++position_;
    }
    if (position_ < input_.size() && isDigit(input_[position_])) {
      long value = 0;
      while (position_ < input_.size() && isDigit(input_[position_])) {
        if (value < 1000000000) value = value * 10 + (input_[position_] - '0');
        ++position_;
      }
      parameter = static_cast<int>(negative ? -value : value);
    }
    if (position_ < input_.size() && input_[position_] == ' ') ++position_;  // the delimiter
    word(name, parameter);
    return true;
  }

  void word(std::string_view name, std::optional<int> parameter) {
    if (groups_.empty()) return;
    GroupState& group = state();
    if (group.destination == Destination::Skipped) return;
    if (isSkippedDestination(name)) {
      group.destination = Destination::Skipped;
      return;
    }
    if (name == "colortbl") {
      group.destination = Destination::ColorTable;
      colors_.clear();
      color_ = {};
      return;
    }
    if (group.destination == Destination::ColorTable) {
      const int value = std::clamp(parameter.value_or(0), 0, 255);
      if (name == "red") color_.red = value, color_.set = true;
      if (name == "green") color_.green = value, color_.set = true;
      if (name == "blue") color_.blue = value, color_.set = true;
      return;
    }
    // Fallback text after \u counts control words too.
    if (pendingSkip_ > 0 && name != "u") {
      --pendingSkip_;
      return;
    }

    if (characterWord(name, parameter, group.character) || paragraphWord(name)) return;
    textWord(name, parameter, group);
  }

  // Bold, italic, underline, size and colour; answers whether name was one of them.
  static bool characterWord(std::string_view name, std::optional<int> parameter, CharacterState& character) {
    const bool on = !parameter || *parameter != 0;
    if (name == "b") {
      character.bold = on;
    } else if (name == "i") {
      character.italic = on;
    } else if (name == "ul") {
      character.underline = on;
    } else if (name == "ulnone") {
      character.underline = false;
    } else if (name == "plain") {
      character = CharacterState{};
    } else if (name == "fs") {
      character.halfPoints = std::clamp(parameter.value_or(0), 0, 2000);
    } else if (name == "cf") {
      character.color = std::max(parameter.value_or(0), 0);
    } else {
      return false;
    }
    return true;
  }

  // Paragraph ends and alignment; answers whether name was one of them.
  bool paragraphWord(std::string_view name) {
    if (name == "par") {
      paragraphs_.back().alignment = alignment_;
      paragraphs_.emplace_back();
    } else if (name == "pard" || name == "ql") {
      alignment_ = Qt::AlignLeft;
    } else if (name == "qr") {
      alignment_ = Qt::AlignRight;
    } else if (name == "qc") {
      alignment_ = Qt::AlignHCenter;
    } else if (name == "qj") {
      alignment_ = Qt::AlignJustify;
    } else {
      return false;
    }
    return true;
  }

  // Words that stand for characters, and the Unicode escapes.
  void textWord(std::string_view name, std::optional<int> parameter, GroupState& group) {
    static constexpr std::pair<std::string_view, char16_t> kSymbols[] = {{"line", QChar::LineSeparator},
                                                                         {"tab", u'\t'},
                                                                         {"emdash", 0x2014},
                                                                         {"endash", 0x2013},
                                                                         {"bullet", 0x2022},
                                                                         {"lquote", 0x2018},
                                                                         {"rquote", 0x2019},
                                                                         {"ldblquote", 0x201c},
                                                                         {"rdblquote", 0x201d}};
    if (name == "uc") {
      group.unicodeSkip = std::clamp(parameter.value_or(1), 0, 16);
    } else if (name == "u" && parameter) {
      // A signed 16-bit value: code units above 32767 are written negative.
      const int unit = *parameter < 0 ? *parameter + 65536 : *parameter;
      if (unit >= 0 && unit <= 0xffff) text(QChar(static_cast<char16_t>(unit)));
      pendingSkip_ = group.unicodeSkip;
    } else {
      for (const auto& [word, symbol] : kSymbols)
        if (name == word) text(QChar(symbol));
    }
  }

  // A byte of text in the file's code page.
  void byte(unsigned char b) {
    if (groups_.empty()) return;
    if (state().destination == Destination::ColorTable) {
      if (b == ';') {
        colors_.push_back(color_.set ? std::optional<QColor>(QColor(color_.red, color_.green, color_.blue))
                                     : std::nullopt);
        color_ = {};
      }
      return;
    }
    text(fromWindows1252(b));
  }

  void text(QChar c) {
    if (groups_.empty() || state().destination != Destination::Text) return;
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    const CharacterState& format = state().character;
    std::vector<Run>& runs = paragraphs_.back().runs;
    const bool sameFormat =
        !runs.empty() && runs.back().format.bold == format.bold && runs.back().format.italic == format.italic &&
        runs.back().format.underline == format.underline && runs.back().format.halfPoints == format.halfPoints &&
        runs.back().format.color == format.color;
    if (!sameFormat) runs.push_back(Run{QString(), format});
    runs.back().text.append(c);
  }

  struct ColorEntry {
    int red = 0, green = 0, blue = 0;
    bool set = false;
  };

  std::string_view input_;
  std::size_t position_ = 0;
  std::vector<GroupState> groups_;
  std::vector<Paragraph> paragraphs_{1};
  std::vector<std::optional<QColor>> colors_;
  ColorEntry color_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  int pendingSkip_ = 0;
};

QTextCharFormat charFormat(const CharacterState& state, const std::vector<std::optional<QColor>>& colors) {
  QTextCharFormat format;
  format.setFontWeight(state.bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(state.italic);
  format.setFontUnderline(state.underline);
  if (state.halfPoints > 0) format.setFontPointSize(state.halfPoints / 2.0);
  const auto index = static_cast<std::size_t>(state.color);
  if (index > 0 && index < colors.size() && colors[index]) format.setForeground(*colors[index]);
  return format;
}

}  // namespace

bool insertRtf(QTextCursor& cursor, const QByteArray& rtf) {
  Parser parser(rtf);
  if (!parser.parse()) return false;
  parser.finish();

  cursor.beginEditBlock();
  bool first = true;
  for (const Paragraph& paragraph : parser.paragraphs()) {
    QTextBlockFormat block = first ? cursor.blockFormat() : QTextBlockFormat();
    block.setAlignment(paragraph.alignment);
    if (first) {
      cursor.setBlockFormat(block);
    } else {
      cursor.insertBlock(block);
    }
    first = false;
    for (const Run& run : paragraph.runs) cursor.insertText(run.text, charFormat(run.format, parser.colors()));
  }
  cursor.endEditBlock();
  return true;
}

}  // namespace obrelle
