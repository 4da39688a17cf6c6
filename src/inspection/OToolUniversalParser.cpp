// Which architectures a file holds: the universal headers listing ("-f") of a universal
// file, or the header of a thin one.
#include <cstdlib>

#include "foundation/CStringText.h"
#include "foundation/PathString.h"
#include "inspection/OTool.h"
#include "otool/macho/Architecture.h"

namespace obrelle {

std::vector<std::string> OTool::architecturesFromFatListing(ByteSpan listing) {
  std::vector<std::string> names;
  for (const CpuType& slice : sliceTypesFromFatListing(listing))
    names.push_back(macho::architectureName(slice.cputype, slice.cpusubtype));
  return names;
}

std::vector<CpuType> OTool::sliceTypesFromFatListing(ByteSpan listing) {
  const std::string_view text(reinterpret_cast<const char*>(listing.data()), listing.size());
  std::vector<CpuType> slices;
  bool inHeaders = false;
  // The cputype of the architecture block being read; 0 with none read yet.
  std::uint32_t cputype = 0;
  bool haveCputype = false;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = std::min(text.find('\n', start), text.size());
    const std::string_view line = trimmed(text.substr(start, feed - start));
    start = feed + 1;
    if (line == "Fat headers") {
      inHeaders = true;
    } else if (!inHeaders) {
      continue;
    } else if (line.starts_with("architecture")) {
      haveCputype = false;
    } else if (line.starts_with("cputype ")) {
      const auto type = decimalValue(trimmed(line.substr(8)));
      haveCputype = type.has_value();
      cputype = type.value_or(0);
    } else if (line.starts_with("cpusubtype ") && haveCputype) {
      if (const auto subtype = decimalValue(trimmed(line.substr(11))))
        slices.push_back({cputype, static_cast<std::uint32_t>(*subtype)});
      haveCputype = false;
    }
  }
  return slices;
}

std::optional<CpuType> OTool::cpuTypeOfHeader(const MachHeader& header) {
  if (!header.cputype || !header.cpusubtype) return std::nullopt;
  const auto type = decimalValue(header.cputype->text);
  const auto subtype = decimalValue(header.cpusubtype->text);
  if (!type || !subtype) return std::nullopt;
  return CpuType{static_cast<std::uint32_t>(*type), static_cast<std::uint32_t>(*subtype)};
}

std::optional<std::string> OTool::architectureOfHeader(const MachHeader& header) {
  // As the listing prints them: decimal numbers within 32 bits.
  const std::optional<CpuType> type = cpuTypeOfHeader(header);
  if (!type) return std::nullopt;
  return macho::architectureName(type->cputype, type->cpusubtype);
}

std::optional<std::string> OTool::knownArchitectureName(std::uint32_t cputype, std::uint32_t cpusubtype) {
  std::string name = macho::architectureName(cputype, cpusubtype);
  if (name.starts_with("cputype ")) return std::nullopt;
  return name;
}

}  // namespace obrelle
