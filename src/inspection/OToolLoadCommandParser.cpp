// The load-command listing ("-l"), read line by line as bytes.
#include "foundation/PathString.h"
#include "inspection/OTool.h"

namespace obrelle {

namespace {

bool isCSpace(std::uint8_t b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

bool startsWith(ByteSpan line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (line[i] != static_cast<std::uint8_t>(prefix[i])) return false;
  return true;
}

// One labelled line of a block: "cmd LC_LOAD_DYLIB", "current version 1.0.0",
// "name /usr/lib/libz.dylib (offset 24)".
void parseFieldLine(ByteSpan line, const InfoDictionaryRef& block, InfoDictionary& result) {
  std::size_t first = 0;
  while (first < line.size() && isCSpace(line[first])) ++first;
  if (first == line.size()) return;

  const std::vector<std::string> pieces = componentsSeparatedByString(stringWithCString(line.subspan(first)), " ");
  if (pieces.size() < 2) return;

  // Two-word labels: "time stamp", "current version", "compatibility version".
  const std::size_t labelLength = (pieces[1] == "stamp" || pieces[1] == "version") ? 2 : 1;
  const auto labelEnd = pieces.begin() + static_cast<std::ptrdiff_t>(labelLength);
  const std::string key = pathWithComponents({pieces.begin(), labelEnd});

  if (key == "name") {
    // Only the name itself: "(offset 24)" that follows it is not part of it.
    block->setObject(pieces[1], "name");
    result.setObject(InfoValue(block), pieces[1]);
  } else {
    block->setObject(pathWithComponents({labelEnd, pieces.end()}), key);
  }
}

// line without its leading white space.
ByteSpan trimmedFront(ByteSpan line) {
  std::size_t first = 0;
  while (first < line.size() && isCSpace(line[first])) ++first;
  return line.subspan(first);
}

// "@loader_path/../lib (offset 12)": the listing adds the string's offset after it.
ByteSpan withoutOffsetNote(ByteSpan value) {
  std::size_t end = value.size();
  if (end == 0 || value[end - 1] != ')') return value;
  std::size_t open = end - 1;
  while (open > 0 && value[open - 1] >= '0' && value[open - 1] <= '9') --open;
  const std::string_view note = " (offset ";
  if (open == end - 1 || open < note.size() || !startsWith(value.subspan(open - note.size()), note)) return value;
  return value.subspan(0, open - note.size());
}

// Calls lineHandler(line) for each line of data, the line feed left out.
template <typename Handler>
void forEachLine(ByteSpan data, Handler&& lineHandler) {
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t feed = start;
    while (feed < data.size() && data[feed] != '\n') ++feed;
    lineHandler(data.subspan(start, feed - start));
    start = feed + 1;
  }
}

}  // namespace

std::vector<std::string> OTool::rpathsFromData(ByteSpan data) {
  std::vector<std::string> rpaths;
  bool inRpathBlock = false;
  forEachLine(data, [&](ByteSpan line) {
    if (startsWith(line, "Load command") || startsWith(line, "Section")) {
      inRpathBlock = false;
      return;
    }
    const ByteSpan field = trimmedFront(line);
    if (startsWith(field, "cmd ")) {
      inRpathBlock = stringWithCString(trimmedFront(field.subspan(4))) == "LC_RPATH";
    } else if (inRpathBlock && startsWith(field, "path ")) {
      // The whole rest of the line: an rpath may hold spaces.
      rpaths.push_back(stringWithCString(withoutOffsetNote(field.subspan(5))));
      inRpathBlock = false;
    }
  });
  return rpaths;
}

InfoDictionaryRef OTool::loadCommandInfoFromData(ByteSpan data) {
  if (data.empty()) return nullptr;

  auto result = InfoDictionary::make();
  InfoDictionaryRef block;  // the current block; null outside one
  forEachLine(data, [&](ByteSpan line) {
    if (block && startsWith(line, "Section")) {
      block = nullptr;
    } else if (startsWith(line, "Load command")) {
      // The result holds blocks themselves, so fields read after a "name" line reach it too.
      block = InfoDictionary::make();
    } else if (block) {
      parseFieldLine(line, block, *result);
    }
  });
  return result;
}

}  // namespace obrelle
