// The load-command kinds this program knows, one row each: the number, the name, the record
// the command's bytes follow, the least cmdsize that holds that record and the label of its
// one string field. Facts of the format only, like MachOFormat.h; the look-ups are in
// LoadCommandKinds.h.
#pragma once

#include <cstdint>

#include "otool/macho/MachOFormat.h"

namespace obrelle::macho {

// The record a command's bytes follow. Kinds that share a record share its checks and its
// listing; Raw kinds are known by name and read as bytes only.
enum class CommandLayout : std::uint8_t {
  Raw,
  Segment,
  Segment64,
  Symtab,
  Dysymtab,
  Thread,
  DyldInfo,
  Dylib,
  String,
  Routines,
  Routines64,
  Uuid,
  LinkeditData,
  EncryptionInfo,
  EncryptionInfo64,
  VersionMin,
  SourceVersion,
  EntryPoint,
  LinkerOption,
  Note,
  BuildVersion,
};

struct LoadCommandKind {
  std::uint32_t cmd;
  const char* name;
  CommandLayout layout;
  std::uint32_t minimumSize;  // 0: the reader takes any cmdsize
  const char* stringField;    // the label of the string field; nullptr when there is none
};

inline constexpr LoadCommandKind kLoadCommandKinds[] = {
    {kLcSegment, "LC_SEGMENT", CommandLayout::Segment, sizeof(SegmentCommand), nullptr},
    {kLcSymtab, "LC_SYMTAB", CommandLayout::Symtab, sizeof(SymtabCommand), nullptr},
    {kLcSymseg, "LC_SYMSEG", CommandLayout::Raw, 0, nullptr},
    {kLcThread, "LC_THREAD", CommandLayout::Thread, 0, nullptr},
    {kLcUnixThread, "LC_UNIXTHREAD", CommandLayout::Thread, 0, nullptr},
    {kLcLoadFvmlib, "LC_LOADFVMLIB", CommandLayout::Raw, 0, nullptr},
    {kLcIdFvmlib, "LC_IDFVMLIB", CommandLayout::Raw, 0, nullptr},
    {kLcIdent, "LC_IDENT", CommandLayout::Raw, 0, nullptr},
    {kLcFvmfile, "LC_FVMFILE", CommandLayout::Raw, 0, nullptr},
    {kLcPrepage, "LC_PREPAGE", CommandLayout::Raw, 0, nullptr},
    {kLcDysymtab, "LC_DYSYMTAB", CommandLayout::Dysymtab, sizeof(DysymtabCommand), nullptr},
    {kLcLoadDylib, "LC_LOAD_DYLIB", CommandLayout::Dylib, sizeof(DylibCommand), "name"},
    {kLcIdDylib, "LC_ID_DYLIB", CommandLayout::Dylib, sizeof(DylibCommand), "name"},
    {kLcLoadDylinker, "LC_LOAD_DYLINKER", CommandLayout::String, sizeof(StringCommand), "name"},
    {kLcIdDylinker, "LC_ID_DYLINKER", CommandLayout::String, sizeof(StringCommand), "name"},
    {kLcPreboundDylib, "LC_PREBOUND_DYLIB", CommandLayout::Raw, 0, nullptr},
    {kLcRoutines, "LC_ROUTINES", CommandLayout::Routines, sizeof(RoutinesCommand), nullptr},
    {kLcSubFramework, "LC_SUB_FRAMEWORK", CommandLayout::String, sizeof(StringCommand), "umbrella"},
    {kLcSubUmbrella, "LC_SUB_UMBRELLA", CommandLayout::String, sizeof(StringCommand), "sub_umbrella"},
    {kLcSubClient, "LC_SUB_CLIENT", CommandLayout::String, sizeof(StringCommand), "client"},
    {kLcSubLibrary, "LC_SUB_LIBRARY", CommandLayout::String, sizeof(StringCommand), "sub_library"},
    {kLcTwolevelHints, "LC_TWOLEVEL_HINTS", CommandLayout::Raw, 0, nullptr},
    {kLcPrebindCksum, "LC_PREBIND_CKSUM", CommandLayout::Raw, 0, nullptr},
    {kLcLoadWeakDylib, "LC_LOAD_WEAK_DYLIB", CommandLayout::Dylib, sizeof(DylibCommand), "name"},
    {kLcSegment64, "LC_SEGMENT_64", CommandLayout::Segment64, sizeof(SegmentCommand64), nullptr},
    {kLcRoutines64, "LC_ROUTINES_64", CommandLayout::Routines64, sizeof(RoutinesCommand64), nullptr},
    {kLcUuid, "LC_UUID", CommandLayout::Uuid, sizeof(UuidCommand), nullptr},
    {kLcRpath, "LC_RPATH", CommandLayout::String, sizeof(StringCommand), "path"},
    {kLcCodeSignature, "LC_CODE_SIGNATURE", CommandLayout::LinkeditData, sizeof(LinkeditDataCommand), nullptr},
    {kLcSegmentSplitInfo, "LC_SEGMENT_SPLIT_INFO", CommandLayout::LinkeditData, sizeof(LinkeditDataCommand), nullptr},
    {kLcReexportDylib, "LC_REEXPORT_DYLIB", CommandLayout::Dylib, sizeof(DylibCommand), "name"},
    {kLcLazyLoadDylib, "LC_LAZY_LOAD_DYLIB", CommandLayout::Dylib, sizeof(DylibCommand), "name"},
    {kLcEncryptionInfo, "LC_ENCRYPTION_INFO", CommandLayout::EncryptionInfo, sizeof(EncryptionInfoCommand), nullptr},
    {kLcDyldInfo, "LC_DYLD_INFO", CommandLayout::DyldInfo, sizeof(DyldInfoCommand), nullptr},
    {kLcDyldInfoOnly, "LC_DYLD_INFO_ONLY", CommandLayout::DyldInfo, sizeof(DyldInfoCommand), nullptr},
    {kLcLoadUpwardDylib, "LC_LOAD_UPWARD_DYLIB", CommandLayout::Dylib, sizeof(DylibCommand), "name"},
    {kLcVersionMinMacOSX, "LC_VERSION_MIN_MACOSX", CommandLayout::VersionMin, sizeof(VersionMinCommand), nullptr},
    {kLcVersionMinIPhoneOS, "LC_VERSION_MIN_IPHONEOS", CommandLayout::VersionMin, sizeof(VersionMinCommand), nullptr},
    {kLcFunctionStarts, "LC_FUNCTION_STARTS", CommandLayout::LinkeditData, sizeof(LinkeditDataCommand), nullptr},
    {kLcDyldEnvironment, "LC_DYLD_ENVIRONMENT", CommandLayout::String, sizeof(StringCommand), "name"},
    {kLcMain, "LC_MAIN", CommandLayout::EntryPoint, sizeof(EntryPointCommand), nullptr},
    {kLcDataInCode, "LC_DATA_IN_CODE", CommandLayout::LinkeditData, sizeof(LinkeditDataCommand), nullptr},
    {kLcSourceVersion, "LC_SOURCE_VERSION", CommandLayout::SourceVersion, sizeof(SourceVersionCommand), nullptr},
    {kLcDylibCodeSignDrs, "LC_DYLIB_CODE_SIGN_DRS", CommandLayout::LinkeditData, sizeof(LinkeditDataCommand), nullptr},
    {kLcEncryptionInfo64, "LC_ENCRYPTION_INFO_64", CommandLayout::EncryptionInfo64, sizeof(EncryptionInfoCommand64),
     nullptr},
    {kLcLinkerOption, "LC_LINKER_OPTION", CommandLayout::LinkerOption, sizeof(LinkerOptionCommand), nullptr},
    {kLcLinkerOptimizationHint, "LC_LINKER_OPTIMIZATION_HINT", CommandLayout::LinkeditData, sizeof(LinkeditDataCommand),
     nullptr},
    {kLcVersionMinTvOS, "LC_VERSION_MIN_TVOS", CommandLayout::VersionMin, sizeof(VersionMinCommand), nullptr},
    {kLcVersionMinWatchOS, "LC_VERSION_MIN_WATCHOS", CommandLayout::VersionMin, sizeof(VersionMinCommand), nullptr},
    {kLcNote, "LC_NOTE", CommandLayout::Note, sizeof(NoteCommand), nullptr},
    {kLcBuildVersion, "LC_BUILD_VERSION", CommandLayout::BuildVersion, sizeof(BuildVersionCommand), nullptr},
    {kLcDyldExportsTrie, "LC_DYLD_EXPORTS_TRIE", CommandLayout::LinkeditData, sizeof(LinkeditDataCommand), nullptr},
    {kLcDyldChainedFixups, "LC_DYLD_CHAINED_FIXUPS", CommandLayout::LinkeditData, sizeof(LinkeditDataCommand), nullptr},
    {kLcFilesetEntry, "LC_FILESET_ENTRY", CommandLayout::Raw, 0, nullptr},
};

}  // namespace obrelle::macho
