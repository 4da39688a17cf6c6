// Any bytes through the reader and every listing: under AddressSanitizer and
// UndefinedBehaviorSanitizer nothing may read outside the input, overflow or hang.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "otool/listing/Listings.h"
#include "otool/macho/MachOReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  for (const char* arch : {"", "arm64", "ppc"}) {
    const auto result = obrelle::macho::readImage(bytes, arch);
    if (!result.image) continue;
    obrelle::listing::TextBuffer out;
    std::vector<std::string> problems;
    obrelle::listing::printLoadCommands(*result.image, out);
    obrelle::listing::printLinkedLibraries(*result.image, out);
    obrelle::listing::printInstallName(*result.image, out);
    obrelle::listing::printObjCImageInfo(*result.image, out, problems);
  }
  // -f: the universal headers, listed whatever their faults, then what the slices hold.
  if (const auto headers = obrelle::macho::readUniversalHeaders(bytes)) {
    obrelle::listing::TextBuffer out;
    obrelle::listing::printUniversalHeaders(*headers, out);
    if (headers->problems.empty()) (void)obrelle::macho::universalSliceProblems(bytes, *headers);
  }
  (void)obrelle::macho::architectureNames(bytes);
  return 0;
}
