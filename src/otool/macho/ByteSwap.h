// Byte-order reversal for every on-disk record, field by field. The reader applies these after
// it has copied a record out of the file, when the file's byte order is not the host's.
#pragma once

#include <cstdint>

#include "otool/macho/MachOFormat.h"
#include "otool/macho/SymbolFormat.h"

namespace obrelle::macho {

// The operands are promoted to int, so 0x1234 gives 0x123412 before the cast cuts it to 0x3412.
inline std::uint16_t swapped(std::uint16_t v) { return static_cast<std::uint16_t>((v << 8) | (v >> 8)); }
// The outer bytes trade places and so do the inner ones: 0x11223344 becomes 0x44332211.
inline std::uint32_t swapped(std::uint32_t v) {
  return ((v & 0xffu) << 24) | ((v & 0xff00u) << 8) | ((v >> 8) & 0xff00u) | (v >> 24);
}
// Each half is reversed by the 32-bit overload and the halves change places, so 0x0102030405060708
// becomes 0x0807060504030201.
inline std::uint64_t swapped(std::uint64_t v) {
  return (static_cast<std::uint64_t>(swapped(static_cast<std::uint32_t>(v))) << 32) |
         swapped(static_cast<std::uint32_t>(v >> 32));
}

// Overload resolution picks the reversal by each field's own width, so one list may mix 16, 32 and
// 64-bit fields. The overloads of swapped() must stay declared above this template: built-in types
// get no argument-dependent lookup that would find later ones.
template <typename... Fields>
inline void swapEach(Fields&... fields) {
  ((fields = swapped(fields)), ...);
}

// A single byte has no order, yet ByteView::read<std::uint8_t>() needs an overload to compile.
inline void swapFields(std::uint8_t&) {}
inline void swapFields(std::uint16_t& v) { swapEach(v); }
inline void swapFields(std::uint32_t& v) { swapEach(v); }
inline void swapFields(std::uint64_t& v) { swapEach(v); }
// Reversal is its own inverse, so a record must be swapped exactly once. A field missing from its
// list keeps the file's order without any warning, so a field added to a record must be added here
// too.
inline void swapFields(FatHeader& r) { swapEach(r.magic, r.nfat_arch); }
inline void swapFields(FatArch& r) { swapEach(r.cputype, r.cpusubtype, r.offset, r.size, r.align); }
inline void swapFields(FatArch64& r) { swapEach(r.cputype, r.cpusubtype, r.offset, r.size, r.align, r.reserved); }
inline void swapFields(MachHeader& r) {
  swapEach(r.magic, r.cputype, r.cpusubtype, r.filetype, r.ncmds, r.sizeofcmds, r.flags);
}
inline void swapFields(LoadCommand& r) { swapEach(r.cmd, r.cmdsize); }
// The segment's name is character data and stays as it is. The 32-bit and 64-bit forms list the
// same fields; the types of the fields decide how many bytes are reversed.
inline void swapFields(SegmentCommand& r) {
  swapEach(r.cmd, r.cmdsize, r.vmaddr, r.vmsize, r.fileoff, r.filesize, r.maxprot, r.initprot, r.nsects, r.flags);
}
inline void swapFields(SegmentCommand64& r) {
  swapEach(r.cmd, r.cmdsize, r.vmaddr, r.vmsize, r.fileoff, r.filesize, r.maxprot, r.initprot, r.nsects, r.flags);
}
inline void swapFields(Section& r) {
  swapEach(r.addr, r.size, r.offset, r.align, r.reloff, r.nreloc, r.flags, r.reserved1, r.reserved2);
}
inline void swapFields(Section64& r) {
  swapEach(r.addr, r.size, r.offset, r.align, r.reloff, r.nreloc, r.flags, r.reserved1, r.reserved2, r.reserved3);
}
// The name here is a number, the offset of the text within the command, so it is swapped like the
// others; the text itself is not.
inline void swapFields(DylibCommand& r) {
  swapEach(r.cmd, r.cmdsize, r.name, r.timestamp, r.current_version, r.compatibility_version);
}
inline void swapFields(StringCommand& r) { swapEach(r.cmd, r.cmdsize, r.offset); }
inline void swapFields(SymtabCommand& r) { swapEach(r.cmd, r.cmdsize, r.symoff, r.nsyms, r.stroff, r.strsize); }
inline void swapFields(DysymtabCommand& r) {
  swapEach(r.cmd, r.cmdsize, r.ilocalsym, r.nlocalsym, r.iextdefsym, r.nextdefsym, r.iundefsym, r.nundefsym, r.tocoff,
           r.ntoc, r.modtaboff, r.nmodtab, r.extrefsymoff, r.nextrefsyms, r.indirectsymoff, r.nindirectsyms,
           r.extreloff, r.nextrel, r.locreloff, r.nlocrel);
}
inline void swapFields(DyldInfoCommand& r) {
  swapEach(r.cmd, r.cmdsize, r.rebase_off, r.rebase_size, r.bind_off, r.bind_size, r.weak_bind_off, r.weak_bind_size,
           r.lazy_bind_off, r.lazy_bind_size, r.export_off, r.export_size);
}
// The UUID is a plain sequence of bytes and must not be reversed.
inline void swapFields(UuidCommand& r) { swapEach(r.cmd, r.cmdsize); }
inline void swapFields(VersionMinCommand& r) { swapEach(r.cmd, r.cmdsize, r.version, r.sdk); }
// Covers the fixed part only. The tool records that follow it have their own overload and are
// swapped as they are read.
inline void swapFields(BuildVersionCommand& r) { swapEach(r.cmd, r.cmdsize, r.platform, r.minos, r.sdk, r.ntools); }
inline void swapFields(BuildToolVersion& r) { swapEach(r.tool, r.version); }
inline void swapFields(SourceVersionCommand& r) { swapEach(r.cmd, r.cmdsize, r.version); }
inline void swapFields(EntryPointCommand& r) { swapEach(r.cmd, r.cmdsize, r.entryoff, r.stacksize); }
inline void swapFields(LinkeditDataCommand& r) { swapEach(r.cmd, r.cmdsize, r.dataoff, r.datasize); }
inline void swapFields(EncryptionInfoCommand& r) { swapEach(r.cmd, r.cmdsize, r.cryptoff, r.cryptsize, r.cryptid); }
inline void swapFields(EncryptionInfoCommand64& r) {
  swapEach(r.cmd, r.cmdsize, r.cryptoff, r.cryptsize, r.cryptid, r.pad);
}
inline void swapFields(LinkerOptionCommand& r) { swapEach(r.cmd, r.cmdsize, r.count); }
inline void swapFields(NoteCommand& r) { swapEach(r.cmd, r.cmdsize, r.offset, r.size); }
inline void swapFields(RoutinesCommand& r) {
  swapEach(r.cmd, r.cmdsize, r.init_address, r.init_module);
  // An array cannot be passed to swapped() whole, so its elements are reversed one by one.
  for (auto& v : r.reserved) v = swapped(v);
}
inline void swapFields(RoutinesCommand64& r) {
  swapEach(r.cmd, r.cmdsize, r.init_address, r.init_module);
  for (auto& v : r.reserved) v = swapped(v);
}
// Only the command's header is handled; the register state behind it is left in file order.
inline void swapFields(ThreadCommand& r) { swapEach(r.cmd, r.cmdsize); }
inline void swapFields(ObjCImageInfo& r) { swapEach(r.version, r.flags); }
inline void swapFields(ChainedFixupsHeader& r) {
  swapEach(r.fixups_version, r.starts_offset, r.imports_offset, r.symbols_offset, r.imports_count, r.imports_format,
           r.symbols_format);
}
// The type and section of a symbol are single bytes and need no swap.
inline void swapFields(NList& r) { swapEach(r.n_strx, r.n_desc, r.n_value); }
inline void swapFields(NList64& r) { swapEach(r.n_strx, r.n_desc, r.n_value); }

}  // namespace obrelle::macho
