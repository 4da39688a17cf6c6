// The linked-library listing ("-L"), read as bytes in one forward pass.
#include "foundation/CStringText.h"
#include "foundation/Exception.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"
#include "inspection/FoundationVersion.h"
#include "inspection/OTool.h"

namespace obrelle {

namespace {

bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The bytes from..to as text; none when there are no bytes.
std::optional<std::string> field(ByteSpan data, std::size_t from, std::size_t to) {
  if (to <= from) return std::nullopt;
  return stringWithCString(data.subspan(from, to - from));
}

}  // namespace

bool OTool::sharedLibraryInfoFromData(ByteSpan data, FileRecord& intoRecord, bool isDylib) {
  FileRecord& record = intoRecord;
  // A dynamic library's first complete line is its own identity, so its entry list only
  // starts after that line.
  if (!isDylib) record.libraries.emplace();

  const std::size_t end = data.size();
  std::size_t cursor = 0;
  for (;;) {
    // The rest of the current line (the whole first line, at the start), then the line
    // feed and any blank lines and indentation.
    while (cursor < end && data[cursor] != '\n') ++cursor;
    while (cursor < end && isCSpace(data[cursor])) ++cursor;

    // These scans cross line ends on purpose: the listing's fields are found by their
    // delimiters, not by lines.
    const std::size_t nameStart = cursor;
    std::size_t open = nameStart;
    while (open < end && data[open] != '(') ++open;
    std::size_t compatibilityStart = open;
    while (compatibilityStart < end && !isDigit(data[compatibilityStart])) ++compatibilityStart;
    std::size_t comma = compatibilityStart;
    while (comma < end && data[comma] != ',') ++comma;
    std::size_t currentStart = comma;
    while (currentStart < end && !isDigit(data[currentStart])) ++currentStart;
    // The current version ends at the ")", or at the "," before the kind of link that the
    // listing notes for weak, re-exported, upward and lazy libraries ("1.0.0, weak)").
    std::size_t currentEnd = currentStart;
    while (currentEnd < end && data[currentEnd] != ')' && data[currentEnd] != ',') ++currentEnd;
    std::size_t close = currentEnd;
    while (close < end && data[close] != ')') ++close;

    // The byte just before "(" is the separating space, whatever it holds.
    const std::optional<std::string> name = open > nameStart ? field(data, nameStart, open - 1) : std::nullopt;
    const std::optional<std::string> compatibility = field(data, compatibilityStart, comma);
    std::optional<std::string> current = field(data, currentStart, currentEnd);

    if (current && name && lastPathComponent(*name) == "Foundation") current = decoratedFoundationVersion(*current);

    if (!name || !compatibility || !current) {
      if (close == end) return true;  // an unfinished last line ends the listing quietly
      throw InternalInconsistency("otool has changed it's output format");
    }

    if (record.libraries) {
      record.libraries->push_back({*name, std::move(*current), *compatibility, {}});
    } else {
      record.id = *name;
      record.path = *name;
      record.version = std::move(*current);
      record.compatibility = *compatibility;
      record.libraries.emplace();
    }

    if (close == end) return true;
    cursor = close;
  }
}

}  // namespace obrelle
