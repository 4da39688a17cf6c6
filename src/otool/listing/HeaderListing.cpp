#include "otool/listing/Listings.h"

#include "otool/macho/MachOFormat.h"

namespace obrelle::listing {

using namespace obrelle::macho;

void printMachHeader(const Image& image, TextBuffer& out) {
  const MachHeader& h = image.header;
  out << "Mach header\n"
      << "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n";
  out << ' ';
  out.hex(h.magic, 8) << ' ';
  out.sdec(static_cast<std::int32_t>(h.cputype), 7) << ' ';
  out.sdec(static_cast<std::int32_t>(h.cpusubtype & ~kCpuSubtypeMask), 10) << "  ";
  out.hex((h.cpusubtype & kCpuSubtypeMask) >> 24, 2) << "  ";
  out.dec(h.filetype, 10) << ' ';
  out.dec(h.ncmds, 5) << ' ';
  out.dec(h.sizeofcmds, 10) << ' ';
  out.hex(h.flags, 8) << '\n';
}

}  // namespace obrelle::listing
