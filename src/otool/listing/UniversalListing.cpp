#include "otool/listing/Listings.h"

#include "otool/macho/MachOFormat.h"

namespace obrelle::listing {

using namespace obrelle::macho;

namespace {

// The magic and count lines, and each architecture's block of seven lines with its numbers
// at their longest.
constexpr std::uint64_t kListedHeaderBytes = 256;
constexpr std::uint64_t kListedBytesPerSlice = 320;

}  // namespace

std::uint64_t universalHeadersListingBound(const UniversalHeaders& headers) {
  return kListedHeaderBytes + kListedBytesPerSlice * headers.slices.size();
}

void printUniversalHeaders(const UniversalHeaders& headers, TextBuffer& out) {
  // The reference prints 0xcafebabe for a header with 64-bit entries too; the magic the file
  // holds is the one worth showing, so ours prints 0xcafebabf there.
  out << "Fat headers\nfat_magic ";
  out.hex(headers.magic) << "\nnfat_arch ";
  out.dec(headers.nfatArch) << '\n';
  for (std::size_t i = 0; i < headers.slices.size(); ++i) {
    const UniversalSlice& slice = headers.slices[i];
    out << "architecture ";
    out.dec(i) << "\n    cputype ";
    out.dec(slice.cputype) << "\n    cpusubtype ";
    out.dec(slice.cpusubtype & ~kCpuSubtypeMask) << "\n    capabilities ";
    out.hex((slice.cpusubtype & kCpuSubtypeMask) >> 24) << "\n    offset ";
    out.dec(slice.offset) << "\n    size ";
    out.dec(slice.size) << "\n    align 2^";
    // The reader has refused aligns past 2^15, but the listing must not shift by 64 or more
    // whatever it is given.
    out.dec(slice.align) << " (";
    if (slice.align < 64)
      out.dec(std::uint64_t{1} << slice.align);
    else
      out << "too large";
    out << ")\n";
  }
}

}  // namespace obrelle::listing
