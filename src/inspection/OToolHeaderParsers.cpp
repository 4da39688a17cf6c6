// The header ("-h") and image-info ("-o") listings: one line of each, read as text.
#include "foundation/CStringText.h"
#include "foundation/PathString.h"
#include "inspection/OTool.h"

namespace obrelle {

namespace {

// The first line that, once trimmed, begins with prefix; none when no line does.
std::optional<std::string_view> firstTrimmedLineWithPrefix(std::string_view listing, std::string_view prefix) {
  for (;;) {
    const std::size_t feed = listing.find('\n');
    const std::string_view line = trimmed(listing.substr(0, feed));
    if (line.starts_with(prefix)) return line;
    if (feed == std::string_view::npos) return std::nullopt;
    listing.remove_prefix(feed + 1);
  }
}

}  // namespace

std::optional<std::string> OTool::_asciiLineWithPrefix(ByteSpan listing, std::string_view prefix) {
  const std::string_view bytes(reinterpret_cast<const char*>(listing.data()), listing.size());
  const auto line = firstTrimmedLineWithPrefix(bytes, prefix);
  if (!line) return std::nullopt;
  return asciiString(ByteSpan(reinterpret_cast<const std::uint8_t*>(line->data()), line->size()));
}

std::optional<MachHeader> OTool::machoHeaderFromString(std::string_view listing) {
  const auto headerLine = firstTrimmedLineWithPrefix(listing, "0x");
  if (!headerLine) return std::nullopt;

  // The line's fields are magic, cputype, cpusubtype, caps, filetype, ncmds, sizeofcmds and
  // flags; the others, and any beyond the eighth, are read and dropped.
  MachHeader header;
  std::optional<ListedNumber>* const kept[] = {nullptr, &header.cputype, &header.cpusubtype, nullptr, &header.filetype,
                                               nullptr, nullptr,         &header.flags};
  std::size_t position = 0;
  for (std::string& field : componentsSeparatedByString(*headerLine, " ")) {
    if (field.empty()) continue;
    if (position < std::size(kept) && kept[position] != nullptr)
      *kept[position] = ListedNumber::fromText(std::move(field));
    ++position;
  }
  return header;
}

std::string OTool::objImageInfoFromString(std::string_view flagsLine) {
  std::vector<std::string> pieces = componentsSeparatedByString(flagsLine, " ");
  pieces.erase(pieces.begin());
  return componentsJoinedByString(pieces, " ");
}

std::optional<std::string> OTool::objImageInfoFromListing(std::string_view listing) {
  const auto flagsLine = firstTrimmedLineWithPrefix(listing, "flags");
  if (!flagsLine) return std::nullopt;
  return objImageInfoFromString(*flagsLine);
}

}  // namespace obrelle
