// The load-command listing ("-l"), read line by line as bytes.
#include "foundation/CStringText.h"
#include "foundation/PathString.h"
#include "inspection/ListingWords.h"
#include "inspection/OTool.h"

namespace obrelle {

namespace {

bool startsWith(ByteSpan line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (line[i] != static_cast<std::uint8_t>(prefix[i])) return false;
  return true;
}

using BlockFields = std::vector<std::pair<std::string, std::string>>;

// A field read again replaces the value read before, in its place.
void setField(BlockFields& block, const std::string& label, std::string value) {
  for (auto& [name, old] : block)
    if (name == label) {
      old = std::move(value);
      return;
    }
  block.emplace_back(label, std::move(value));
}

// One labelled line of a block: "cmd LC_LOAD_DYLIB", "current version 1.0.0",
// "name /usr/lib/libz.dylib (offset 24)". Answers the name when the line gives one.
std::optional<std::string> parseFieldLine(ByteSpan line, BlockFields& block) {
  std::size_t first = 0;
  while (first < line.size() && isCSpace(line[first])) ++first;
  if (first == line.size()) return std::nullopt;

  const std::vector<std::string> pieces = componentsSeparatedByString(stringWithCString(line.subspan(first)), " ");
  if (pieces.size() < 2) return std::nullopt;

  // Two-word labels: "time stamp", "current version", "compatibility version".
  const std::size_t labelLength = isLabelsSecondWord(pieces[1]) ? 2 : 1;
  const auto labelEnd = pieces.begin() + static_cast<std::ptrdiff_t>(labelLength);
  const std::string key = pathWithComponents({pieces.begin(), labelEnd});

  if (key == "name") {
    // Only the name itself: "(offset 24)" that follows it is not part of it.
    setField(block, "name", pieces[1]);
    return pieces[1];
  }
  setField(block, key, pathWithComponents({labelEnd, pieces.end()}));
  return std::nullopt;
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

std::vector<BuildVersion> OTool::buildVersionsFromData(ByteSpan data) {
  std::vector<BuildVersion> versions;
  BuildVersion current;  // the block being read, when inBlock
  bool inBlock = false;
  auto finish = [&] {
    if (inBlock && !current.platform.empty()) versions.push_back(current);
    current = BuildVersion{};
    inBlock = false;
  };
  forEachLine(data, [&](ByteSpan line) {
    if (startsWith(line, "Load command") || startsWith(line, "Section")) {
      finish();
      return;
    }
    const std::string field = stringWithCString(trimmedFront(line));
    const auto space = field.find(' ');
    if (space == std::string::npos) return;
    const std::string label = field.substr(0, space);
    std::string value = field.substr(space + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\t')) value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    if (label == "cmd") {
      finish();
      if (value == "LC_BUILD_VERSION") {
        inBlock = true;
      } else if (const char* platform = versionMinPlatform(value)) {
        inBlock = true;
        current.platform = platform;
      }
    } else if (inBlock) {
      if (label == "platform")
        current.platform = recordedPlatformName(value);
      else if (label == "minos" || (label == "version" && current.minos.empty() && current.sdk.empty()))
        current.minos = value;
      else if (label == "sdk")
        current.sdk = value;
    }
  });
  finish();
  return versions;
}

std::optional<OTool::LoadCommandBlocks> OTool::loadCommandInfoFromData(ByteSpan data) {
  if (data.empty()) return std::nullopt;

  // Blocks are filed when they end, so that fields read after the "name" line belong to them
  // too; a block named more than once is filed under each name.
  LoadCommandBlocks result;
  std::optional<BlockFields> block;  // the current block; none outside one
  std::vector<std::string> names;    // the names the current block was given
  auto finish = [&] {
    if (block)
      for (const std::string& name : names) result.insert_or_assign(name, *block);
    block.reset();
    names.clear();
  };
  forEachLine(data, [&](ByteSpan line) {
    if (block && startsWith(line, "Section")) {
      finish();
    } else if (startsWith(line, "Load command")) {
      finish();
      block.emplace();
    } else if (block) {
      if (auto name = parseFieldLine(line, *block)) names.push_back(std::move(*name));
    }
  });
  finish();
  return result;
}

}  // namespace obrelle
