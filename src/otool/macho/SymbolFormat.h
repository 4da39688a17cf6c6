// The Mach-O formats that name symbols: the symbol table's entries, the bind opcodes of
// LC_DYLD_INFO, the export trie and the chained-fixups imports. Constants and on-disk records
// only, like MachOFormat.h; the readers are in Symbols.h.
#pragma once

#include <cstdint>

namespace obrelle::macho {

// Header flags.
inline constexpr std::uint32_t kHeaderTwoLevel = 0x80;  // MH_TWOLEVEL

// nlist n_type.
inline constexpr std::uint8_t kNStab = 0xe0;
inline constexpr std::uint8_t kNPrivateExternal = 0x10;
inline constexpr std::uint8_t kNTypeMask = 0x0e;
inline constexpr std::uint8_t kNExternal = 0x01;
inline constexpr std::uint8_t kNUndefined = 0x0;
inline constexpr std::uint8_t kNAbsolute = 0x2;
inline constexpr std::uint8_t kNSection = 0xe;
inline constexpr std::uint8_t kNPrebound = 0xc;
inline constexpr std::uint8_t kNIndirect = 0xa;
// nlist n_desc.
inline constexpr std::uint16_t kNWeakReference = 0x0040;
inline constexpr std::uint16_t kNWeakDefinition = 0x0080;
inline constexpr std::uint16_t kNSymbolResolver = 0x0100;
// The library ordinal in the high byte of n_desc (GET_LIBRARY_ORDINAL) and its two specials.
inline constexpr std::uint8_t kNDynamicLookupOrdinal = 0xfe;
inline constexpr std::uint8_t kNExecutableOrdinal = 0xff;

// Section type of the thread-local variables' descriptors.
inline constexpr std::uint32_t kSectionThreadLocalVariables = 0x13;

// Bind opcodes: the high nibble is the opcode, the low one its immediate.
inline constexpr std::uint8_t kBindOpcodeMask = 0xf0;
inline constexpr std::uint8_t kBindImmediateMask = 0x0f;
inline constexpr std::uint8_t kBindDone = 0x00;
inline constexpr std::uint8_t kBindSetDylibOrdinalImm = 0x10;
inline constexpr std::uint8_t kBindSetDylibOrdinalUleb = 0x20;
inline constexpr std::uint8_t kBindSetDylibSpecialImm = 0x30;
inline constexpr std::uint8_t kBindSetSymbolTrailingFlagsImm = 0x40;
inline constexpr std::uint8_t kBindSetTypeImm = 0x50;
inline constexpr std::uint8_t kBindSetAddendSleb = 0x60;
inline constexpr std::uint8_t kBindSetSegmentAndOffsetUleb = 0x70;
inline constexpr std::uint8_t kBindAddAddrUleb = 0x80;
inline constexpr std::uint8_t kBindDoBind = 0x90;
inline constexpr std::uint8_t kBindDoBindAddAddrUleb = 0xa0;
inline constexpr std::uint8_t kBindDoBindAddAddrImmScaled = 0xb0;
inline constexpr std::uint8_t kBindDoBindUlebTimesSkippingUleb = 0xc0;
inline constexpr std::uint8_t kBindThreaded = 0xd0;
inline constexpr std::uint8_t kBindThreadedSetOrdinalTableSizeUleb = 0x00;
inline constexpr std::uint8_t kBindThreadedApply = 0x01;
inline constexpr std::uint8_t kBindSymbolWeakImport = 0x1;
inline constexpr std::uint8_t kBindSymbolNonWeakDefinition = 0x8;

// Export trie terminal flags.
inline constexpr std::uint64_t kExportKindMask = 0x03;
inline constexpr std::uint64_t kExportKindRegular = 0x00;
inline constexpr std::uint64_t kExportKindThreadLocal = 0x01;
inline constexpr std::uint64_t kExportKindAbsolute = 0x02;
inline constexpr std::uint64_t kExportWeakDefinition = 0x04;
inline constexpr std::uint64_t kExportReexport = 0x08;
inline constexpr std::uint64_t kExportStubAndResolver = 0x10;
inline constexpr std::uint64_t kExportStaticResolver = 0x20;

// Chained fixups: the header of LC_DYLD_CHAINED_FIXUPS's data and its import formats.
inline constexpr std::uint32_t kChainedImport = 1;
inline constexpr std::uint32_t kChainedImportAddend = 2;
inline constexpr std::uint32_t kChainedImportAddend64 = 3;
inline constexpr std::uint32_t kChainedSymbolsUncompressed = 0;

struct ChainedFixupsHeader {
  std::uint32_t fixups_version;
  std::uint32_t starts_offset;
  std::uint32_t imports_offset;
  std::uint32_t symbols_offset;
  std::uint32_t imports_count;
  std::uint32_t imports_format;
  std::uint32_t symbols_format;
};

// The symbol table's entries; n_desc is 16 bits, the reader swaps it on its own.
struct NList {
  std::uint32_t n_strx;
  std::uint8_t n_type;
  std::uint8_t n_sect;
  std::uint16_t n_desc;
  std::uint32_t n_value;
};

struct NList64 {
  std::uint32_t n_strx;
  std::uint8_t n_type;
  std::uint8_t n_sect;
  std::uint16_t n_desc;
  std::uint64_t n_value;
};

static_assert(sizeof(ChainedFixupsHeader) == 28 && sizeof(NList) == 12 && sizeof(NList64) == 16);

}  // namespace obrelle::macho
