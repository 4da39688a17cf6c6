#include <cstring>

#include "otool/listing/Listings.h"
#include "otool/macho/MachOFormat.h"

namespace obrelle::listing {

using namespace obrelle::macho;

namespace {

// One section's fields, whatever the width of the file.
struct SectionFields {
  std::string_view sectname, segname;
  std::uint64_t addr, size;
  std::uint32_t offset, align, reloff, nreloc, flags, reserved1, reserved2;
};

void printSection(const SectionFields& s, bool wide, std::string_view segmentName, std::uint32_t filetype,
                  std::uint64_t objectSize, TextBuffer& out) {
  out << "Section\n";
  out << "  sectname ";
  out.name(s.sectname) << '\n';
  out << "   segname ";
  out.name(s.segname);
  out << (filetype != kFileObject && s.segname != segmentName ? " (does not match segment)\n" : "\n");
  const int digits = wide ? 16 : 8;
  out << "      addr ";
  out.hex(s.addr, digits) << '\n';
  out << "      size ";
  out.hex(s.size, digits);
  // The test is on the zero-fill bit alone, as the reference listing makes it.
  out << ((s.flags & kSectionZerofill) != 0 && s.offset + s.size > objectSize ? " (past end of file)\n" : "\n");
  out << "    offset ";
  out.dec(s.offset) << (s.offset > objectSize ? " (past end of file)\n" : "\n");
  out << "     align 2^";
  out.dec(s.align) << " (";
  out.dec(s.align < 32 ? (std::uint32_t{1} << s.align) : 0) << ")\n";
  out << "    reloff ";
  out.dec(s.reloff) << (s.reloff > objectSize ? " (past end of file)\n" : "\n");
  out << "    nreloc ";
  out.dec(s.nreloc) << (s.reloff + std::uint64_t{s.nreloc} * 8 > objectSize ? " (past end of file)\n" : "\n");
  out << "     flags ";
  out.hex(s.flags, 8) << '\n';
  const std::uint32_t type = s.flags & kSectionTypeMask;
  out << " reserved1 ";
  out.dec(s.reserved1);
  const bool indirect = type == kSectionSymbolStubs || type == kSectionLazySymbolPointers ||
                        type == kSectionLazyDylibSymbolPointers || type == kSectionNonLazySymbolPointers ||
                        type == kSectionThreadLocalVariablePointers;
  out << (indirect ? " (index into indirect symbol table)\n" : "\n");
  out << " reserved2 ";
  out.dec(s.reserved2) << (type == kSectionSymbolStubs ? " (size of stubs)\n" : "\n");
}

// Reads the section header of either width at offset and prints it; false when it cannot be
// read. The names point into the header read here, so it is printed before it goes.
template <typename SectionHeader>
bool printSectionAt(const LoadCommandRecord& record, std::uint64_t offset, bool wide, std::string_view segname,
                    std::uint32_t filetype, std::uint64_t objectSize, TextBuffer& out) {
  const auto s = record.bytes.read<SectionHeader>(offset);
  if (!s) return false;
  const SectionFields fields{fixedName(s->sectname),
                             fixedName(s->segname),
                             s->addr,
                             s->size,
                             s->offset,
                             s->align,
                             s->reloff,
                             s->nreloc,
                             s->flags,
                             s->reserved1,
                             s->reserved2};
  printSection(fields, wide, segname, filetype, objectSize, out);
  return true;
}

}  // namespace

void printSegment(const LoadCommandRecord& record, std::uint32_t filetype, std::uint64_t objectSize, TextBuffer& out) {
  const bool wide = record.cmd == kLcSegment64;
  std::string_view segname;
  std::uint64_t vmaddr = 0, vmsize = 0, fileoff = 0, filesize = 0;
  std::uint32_t maxprot = 0, initprot = 0, nsects = 0, flags = 0;
  std::optional<SegmentCommand64> seg64;
  std::optional<SegmentCommand> seg32;
  if (wide) {
    seg64 = record.as<SegmentCommand64>();
    segname = fixedName(seg64->segname);
    vmaddr = seg64->vmaddr, vmsize = seg64->vmsize, fileoff = seg64->fileoff, filesize = seg64->filesize;
    maxprot = seg64->maxprot, initprot = seg64->initprot, nsects = seg64->nsects, flags = seg64->flags;
  } else {
    seg32 = record.as<SegmentCommand>();
    segname = fixedName(seg32->segname);
    vmaddr = seg32->vmaddr, vmsize = seg32->vmsize, fileoff = seg32->fileoff, filesize = seg32->filesize;
    maxprot = seg32->maxprot, initprot = seg32->initprot, nsects = seg32->nsects, flags = seg32->flags;
  }
  const std::uint64_t headerSize = wide ? sizeof(SegmentCommand64) : sizeof(SegmentCommand);
  const std::uint64_t sectionSize = wide ? sizeof(Section64) : sizeof(Section);
  const int digits = wide ? 16 : 8;

  out << (wide ? "      cmd LC_SEGMENT_64\n" : "      cmd LC_SEGMENT\n");
  out << "  cmdsize ";
  out.dec(record.cmdsize) << (record.cmdsize != headerSize + std::uint64_t{nsects} * sectionSize
                                  ? " Inconsistent size\n"
                                  : "\n");
  out << "  segname ";
  out.name(segname) << '\n';
  out << "   vmaddr ";
  out.hex(vmaddr, digits) << '\n';
  out << "   vmsize ";
  out.hex(vmsize, digits) << '\n';
  out << "  fileoff ";
  out.dec(fileoff) << (fileoff > objectSize ? " (past end of file)\n" : "\n");
  out << " filesize ";
  out.dec(filesize) << (fileoff + filesize > objectSize ? " (past end of file)\n" : "\n");
  out << "  maxprot ";
  out.hex(maxprot, 8) << '\n';
  out << " initprot ";
  out.hex(initprot, 8) << '\n';
  out << "   nsects ";
  out.dec(nsects) << '\n';
  out << "    flags ";
  out.hex(flags) << '\n';

  // Only the sections that lie inside the command; the reader reports a count that overruns it.
  for (std::uint64_t i = 0; i < nsects; ++i) {
    const std::uint64_t at = headerSize + i * sectionSize;
    const bool printed = wide ? printSectionAt<Section64>(record, at, wide, segname, filetype, objectSize, out)
                              : printSectionAt<Section>(record, at, wide, segname, filetype, objectSize, out);
    if (!printed) break;
  }
}

}  // namespace obrelle::listing
