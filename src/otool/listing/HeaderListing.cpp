#include "otool/listing/Listings.h"

#include "otool/macho/MachOFormat.h"

namespace obrelle::listing {

using namespace obrelle::macho;

void printCpuType(std::uint32_t cputype, TextBuffer& out, int width) {
  out.sdec(static_cast<std::int32_t>(cputype), width);
}

void printCpuSubtype(std::uint32_t cpusubtype, TextBuffer& out, int width) {
  out.sdec(static_cast<std::int32_t>(cpusubtype & ~kCpuSubtypeMask), width);
}

void printFileType(std::uint32_t filetype, TextBuffer& out, int width) { out.dec(filetype, width); }

void printHeaderFlags(std::uint32_t flags, TextBuffer& out) { out.hex(flags, 8); }

void printMachHeader(const Image& image, TextBuffer& out) {
  const MachHeader& h = image.header;
  out << "Mach header\n"
      << "      magic cputype cpusubtype  caps    filetype ncmds sizeofcmds      flags\n";
  out << ' ';
  out.hex(h.magic, 8) << ' ';
  printCpuType(h.cputype, out, 7);
  out << ' ';
  printCpuSubtype(h.cpusubtype, out, 10);
  out << "  ";
  out.hex((h.cpusubtype & kCpuSubtypeMask) >> 24, 2) << "  ";
  printFileType(h.filetype, out, 10);
  out << ' ';
  out.dec(h.ncmds, 5) << ' ';
  out.dec(h.sizeofcmds, 10) << ' ';
  printHeaderFlags(h.flags, out);
  out << '\n';
}

}  // namespace obrelle::listing
