// Mach-O file format: the constants and the on-disk records, as plain structs in host byte
// order. No logic lives here; the reader fills these from the file (see ByteView).
#pragma once

#include <cstdint>

namespace obrelle::macho {

// Magic numbers as they read in the file's own byte order.
inline constexpr std::uint32_t kMagic32 = 0xfeedface;
inline constexpr std::uint32_t kCigam32 = 0xcefaedfe;
inline constexpr std::uint32_t kMagic64 = 0xfeedfacf;
inline constexpr std::uint32_t kCigam64 = 0xcffaedfe;
inline constexpr std::uint32_t kFatMagic = 0xcafebabe;
inline constexpr std::uint32_t kFatCigam = 0xbebafeca;
inline constexpr std::uint32_t kFatMagic64 = 0xcafebabf;
inline constexpr std::uint32_t kFatCigam64 = 0xbfbafeca;

// The largest alignment a slice of a universal file may ask for: 2^15, the page size of the
// platforms with the largest pages.
inline constexpr std::uint32_t kMaxSliceAlign = 15;
// A static library's first eight bytes; universal files hold such archives as slices too.
inline constexpr char kArchiveMagic[] = "!<arch>\n";

// Processor types and the subtypes that name an architecture.
inline constexpr std::uint32_t kCpuArch64 = 0x01000000;
inline constexpr std::uint32_t kCpuArch64_32 = 0x02000000;
inline constexpr std::uint32_t kCpuTypeX86 = 7;
inline constexpr std::uint32_t kCpuTypeX86_64 = kCpuTypeX86 | kCpuArch64;
inline constexpr std::uint32_t kCpuTypeArm = 12;
inline constexpr std::uint32_t kCpuTypeArm64 = kCpuTypeArm | kCpuArch64;
inline constexpr std::uint32_t kCpuTypeArm64_32 = kCpuTypeArm | kCpuArch64_32;
inline constexpr std::uint32_t kCpuTypePowerPC = 18;
inline constexpr std::uint32_t kCpuTypePowerPC64 = kCpuTypePowerPC | kCpuArch64;
inline constexpr std::uint32_t kCpuSubtypeMask = 0xff000000;

// File types.
inline constexpr std::uint32_t kFileObject = 1;
inline constexpr std::uint32_t kFileDylib = 6;

// Load commands.
inline constexpr std::uint32_t kLcReqDyld = 0x80000000;
inline constexpr std::uint32_t kLcSegment = 0x1;
inline constexpr std::uint32_t kLcSymtab = 0x2;
inline constexpr std::uint32_t kLcSymseg = 0x3;
inline constexpr std::uint32_t kLcThread = 0x4;
inline constexpr std::uint32_t kLcUnixThread = 0x5;
inline constexpr std::uint32_t kLcLoadFvmlib = 0x6;
inline constexpr std::uint32_t kLcIdFvmlib = 0x7;
inline constexpr std::uint32_t kLcIdent = 0x8;
inline constexpr std::uint32_t kLcFvmfile = 0x9;
inline constexpr std::uint32_t kLcPrepage = 0xa;
inline constexpr std::uint32_t kLcDysymtab = 0xb;
inline constexpr std::uint32_t kLcLoadDylib = 0xc;
inline constexpr std::uint32_t kLcIdDylib = 0xd;
inline constexpr std::uint32_t kLcLoadDylinker = 0xe;
inline constexpr std::uint32_t kLcIdDylinker = 0xf;
inline constexpr std::uint32_t kLcPreboundDylib = 0x10;
inline constexpr std::uint32_t kLcRoutines = 0x11;
inline constexpr std::uint32_t kLcSubFramework = 0x12;
inline constexpr std::uint32_t kLcSubUmbrella = 0x13;
inline constexpr std::uint32_t kLcSubClient = 0x14;
inline constexpr std::uint32_t kLcSubLibrary = 0x15;
inline constexpr std::uint32_t kLcTwolevelHints = 0x16;
inline constexpr std::uint32_t kLcPrebindCksum = 0x17;
inline constexpr std::uint32_t kLcLoadWeakDylib = 0x18 | kLcReqDyld;
inline constexpr std::uint32_t kLcSegment64 = 0x19;
inline constexpr std::uint32_t kLcRoutines64 = 0x1a;
inline constexpr std::uint32_t kLcUuid = 0x1b;
inline constexpr std::uint32_t kLcRpath = 0x1c | kLcReqDyld;
inline constexpr std::uint32_t kLcCodeSignature = 0x1d;
inline constexpr std::uint32_t kLcSegmentSplitInfo = 0x1e;
inline constexpr std::uint32_t kLcReexportDylib = 0x1f | kLcReqDyld;
inline constexpr std::uint32_t kLcLazyLoadDylib = 0x20;
inline constexpr std::uint32_t kLcEncryptionInfo = 0x21;
inline constexpr std::uint32_t kLcDyldInfo = 0x22;
inline constexpr std::uint32_t kLcDyldInfoOnly = 0x22 | kLcReqDyld;
inline constexpr std::uint32_t kLcLoadUpwardDylib = 0x23 | kLcReqDyld;
inline constexpr std::uint32_t kLcVersionMinMacOSX = 0x24;
inline constexpr std::uint32_t kLcVersionMinIPhoneOS = 0x25;
inline constexpr std::uint32_t kLcFunctionStarts = 0x26;
inline constexpr std::uint32_t kLcDyldEnvironment = 0x27;
inline constexpr std::uint32_t kLcMain = 0x28 | kLcReqDyld;
inline constexpr std::uint32_t kLcDataInCode = 0x29;
inline constexpr std::uint32_t kLcSourceVersion = 0x2a;
inline constexpr std::uint32_t kLcDylibCodeSignDrs = 0x2b;
inline constexpr std::uint32_t kLcEncryptionInfo64 = 0x2c;
inline constexpr std::uint32_t kLcLinkerOption = 0x2d;
inline constexpr std::uint32_t kLcLinkerOptimizationHint = 0x2e;
inline constexpr std::uint32_t kLcVersionMinTvOS = 0x2f;
inline constexpr std::uint32_t kLcVersionMinWatchOS = 0x30;
inline constexpr std::uint32_t kLcNote = 0x31;
inline constexpr std::uint32_t kLcBuildVersion = 0x32;
inline constexpr std::uint32_t kLcDyldExportsTrie = 0x33 | kLcReqDyld;
inline constexpr std::uint32_t kLcDyldChainedFixups = 0x34 | kLcReqDyld;
inline constexpr std::uint32_t kLcFilesetEntry = 0x35 | kLcReqDyld;

// Section flags.
inline constexpr std::uint32_t kSectionTypeMask = 0x000000ff;
inline constexpr std::uint32_t kSectionZerofill = 0x1;
inline constexpr std::uint32_t kSectionNonLazySymbolPointers = 0x6;
inline constexpr std::uint32_t kSectionLazySymbolPointers = 0x7;
inline constexpr std::uint32_t kSectionSymbolStubs = 0x8;
inline constexpr std::uint32_t kSectionGbZerofill = 0xc;
inline constexpr std::uint32_t kSectionLazyDylibSymbolPointers = 0x10;
inline constexpr std::uint32_t kSectionThreadLocalZerofill = 0x12;
inline constexpr std::uint32_t kSectionThreadLocalVariablePointers = 0x14;

// Thread state flavors that the listing decodes.
inline constexpr std::uint32_t kX86ThreadState32 = 1;
inline constexpr std::uint32_t kX86ThreadState64 = 4;
inline constexpr std::uint32_t kArmThreadState = 1;
inline constexpr std::uint32_t kArmThreadState64 = 6;
inline constexpr std::uint32_t kX86ThreadState32Count = 16;
inline constexpr std::uint32_t kX86ThreadState64Count = 42;
inline constexpr std::uint32_t kArmThreadStateCount = 17;
inline constexpr std::uint32_t kArmThreadState64Count = 68;

// On-disk records. Field order and sizes are the file's; the reader swaps every integer.
struct FatHeader {
  std::uint32_t magic;
  std::uint32_t nfat_arch;
};

struct FatArch {
  std::uint32_t cputype;
  std::uint32_t cpusubtype;
  std::uint32_t offset;
  std::uint32_t size;
  std::uint32_t align;
};

struct FatArch64 {
  std::uint32_t cputype;
  std::uint32_t cpusubtype;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t align;
  std::uint32_t reserved;
};

struct MachHeader {  // the 32-bit header; the 64-bit one adds four reserved bytes
  std::uint32_t magic;
  std::uint32_t cputype;
  std::uint32_t cpusubtype;
  std::uint32_t filetype;
  std::uint32_t ncmds;
  std::uint32_t sizeofcmds;
  std::uint32_t flags;
};
inline constexpr std::uint64_t kMachHeaderSize32 = 28;
inline constexpr std::uint64_t kMachHeaderSize64 = 32;

struct LoadCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
};

struct SegmentCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  char segname[16];
  std::uint32_t vmaddr;
  std::uint32_t vmsize;
  std::uint32_t fileoff;
  std::uint32_t filesize;
  std::uint32_t maxprot;
  std::uint32_t initprot;
  std::uint32_t nsects;
  std::uint32_t flags;
};

struct SegmentCommand64 {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  char segname[16];
  std::uint64_t vmaddr;
  std::uint64_t vmsize;
  std::uint64_t fileoff;
  std::uint64_t filesize;
  std::uint32_t maxprot;
  std::uint32_t initprot;
  std::uint32_t nsects;
  std::uint32_t flags;
};

struct Section {
  char sectname[16];
  char segname[16];
  std::uint32_t addr;
  std::uint32_t size;
  std::uint32_t offset;
  std::uint32_t align;
  std::uint32_t reloff;
  std::uint32_t nreloc;
  std::uint32_t flags;
  std::uint32_t reserved1;
  std::uint32_t reserved2;
};

struct Section64 {
  char sectname[16];
  char segname[16];
  std::uint64_t addr;
  std::uint64_t size;
  std::uint32_t offset;
  std::uint32_t align;
  std::uint32_t reloff;
  std::uint32_t nreloc;
  std::uint32_t flags;
  std::uint32_t reserved1;
  std::uint32_t reserved2;
  std::uint32_t reserved3;
};

struct DylibCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t name;  // offset of the name from the start of the command
  std::uint32_t timestamp;
  std::uint32_t current_version;
  std::uint32_t compatibility_version;
};

// LC_LOAD_DYLINKER, LC_RPATH, LC_SUB_* and the like: one string at an offset.
struct StringCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t offset;
};

struct SymtabCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t symoff;
  std::uint32_t nsyms;
  std::uint32_t stroff;
  std::uint32_t strsize;
};

struct DysymtabCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t ilocalsym;
  std::uint32_t nlocalsym;
  std::uint32_t iextdefsym;
  std::uint32_t nextdefsym;
  std::uint32_t iundefsym;
  std::uint32_t nundefsym;
  std::uint32_t tocoff;
  std::uint32_t ntoc;
  std::uint32_t modtaboff;
  std::uint32_t nmodtab;
  std::uint32_t extrefsymoff;
  std::uint32_t nextrefsyms;
  std::uint32_t indirectsymoff;
  std::uint32_t nindirectsyms;
  std::uint32_t extreloff;
  std::uint32_t nextrel;
  std::uint32_t locreloff;
  std::uint32_t nlocrel;
};

struct DyldInfoCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t rebase_off;
  std::uint32_t rebase_size;
  std::uint32_t bind_off;
  std::uint32_t bind_size;
  std::uint32_t weak_bind_off;
  std::uint32_t weak_bind_size;
  std::uint32_t lazy_bind_off;
  std::uint32_t lazy_bind_size;
  std::uint32_t export_off;
  std::uint32_t export_size;
};

struct UuidCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint8_t uuid[16];
};

struct VersionMinCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t version;
  std::uint32_t sdk;
};

struct BuildVersionCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t platform;
  std::uint32_t minos;
  std::uint32_t sdk;
  std::uint32_t ntools;
};

struct BuildToolVersion {
  std::uint32_t tool;
  std::uint32_t version;
};

struct SourceVersionCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint64_t version;
};

struct EntryPointCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint64_t entryoff;
  std::uint64_t stacksize;
};

struct LinkeditDataCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t dataoff;
  std::uint32_t datasize;
};

struct EncryptionInfoCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t cryptoff;
  std::uint32_t cryptsize;
  std::uint32_t cryptid;
};

struct EncryptionInfoCommand64 {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t cryptoff;
  std::uint32_t cryptsize;
  std::uint32_t cryptid;
  std::uint32_t pad;
};

struct LinkerOptionCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t count;
};

struct NoteCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  char data_owner[16];
  std::uint64_t offset;
  std::uint64_t size;
};

struct RoutinesCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint32_t init_address;
  std::uint32_t init_module;
  std::uint32_t reserved[6];
};

struct RoutinesCommand64 {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
  std::uint64_t init_address;
  std::uint64_t init_module;
  std::uint64_t reserved[6];
};

struct ThreadCommand {
  std::uint32_t cmd;
  std::uint32_t cmdsize;
};

struct ObjCImageInfo {
  std::uint32_t version;
  std::uint32_t flags;
};

// The sizes the format fixes; a compiler that pads differently would break the reader.
static_assert(sizeof(FatArch64) == 32 && sizeof(SegmentCommand) == 56 && sizeof(SegmentCommand64) == 72);
static_assert(sizeof(Section) == 68 && sizeof(Section64) == 80 && sizeof(DylibCommand) == 24);
static_assert(sizeof(DysymtabCommand) == 80 && sizeof(DyldInfoCommand) == 48 && sizeof(NoteCommand) == 40);
static_assert(sizeof(SourceVersionCommand) == 16 && sizeof(EntryPointCommand) == 24);
static_assert(sizeof(RoutinesCommand) == 40 && sizeof(RoutinesCommand64) == 72);

}  // namespace obrelle::macho
