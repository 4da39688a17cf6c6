/*
 * Turns the number of a Mach-O load command into text for people to read. One switch maps the
 * numbers it knows to their LC_ names, and a second function builds on it to give every number
 * some text, falling back to hex. Neither keeps state, so they can be called in any order.
 */
#include "otool/macho/LoadCommandNames.h"

#include <cstdio>

#include "otool/macho/MachOFormat.h"

namespace obrelle::macho {

// The whole 32-bit number must match, the LC_REQ_DYLD bit included. The names are string literals,
// so the pointer stays valid for the whole run and must not be freed. Test for nullptr before
// building a std::string from it. A number listed twice does not compile, since case labels must
// differ.
const char* loadCommandName(std::uint32_t cmd) {
  switch (cmd) {
    case kLcSegment: return "LC_SEGMENT";
    case kLcSymtab: return "LC_SYMTAB";
    case 0x3: return "LC_SYMSEG";
    case kLcThread: return "LC_THREAD";
    case kLcUnixThread: return "LC_UNIXTHREAD";
    case 0x6: return "LC_LOADFVMLIB";
    case 0x7: return "LC_IDFVMLIB";
    case 0x8: return "LC_IDENT";
    case 0x9: return "LC_FVMFILE";
    case 0xa: return "LC_PREPAGE";
    case kLcDysymtab: return "LC_DYSYMTAB";
    case kLcLoadDylib: return "LC_LOAD_DYLIB";
    case kLcIdDylib: return "LC_ID_DYLIB";
    case kLcLoadDylinker: return "LC_LOAD_DYLINKER";
    case kLcIdDylinker: return "LC_ID_DYLINKER";
    case 0x10: return "LC_PREBOUND_DYLIB";
    case kLcRoutines: return "LC_ROUTINES";
    case kLcSubFramework: return "LC_SUB_FRAMEWORK";
    case kLcSubUmbrella: return "LC_SUB_UMBRELLA";
    case kLcSubClient: return "LC_SUB_CLIENT";
    case kLcSubLibrary: return "LC_SUB_LIBRARY";
    case 0x16: return "LC_TWOLEVEL_HINTS";
    case 0x17: return "LC_PREBIND_CKSUM";
    case kLcLoadWeakDylib: return "LC_LOAD_WEAK_DYLIB";
    case kLcSegment64: return "LC_SEGMENT_64";
    case kLcRoutines64: return "LC_ROUTINES_64";
    case kLcUuid: return "LC_UUID";
    case kLcRpath: return "LC_RPATH";
    case kLcCodeSignature: return "LC_CODE_SIGNATURE";
    case kLcSegmentSplitInfo: return "LC_SEGMENT_SPLIT_INFO";
    case kLcReexportDylib: return "LC_REEXPORT_DYLIB";
    case kLcLazyLoadDylib: return "LC_LAZY_LOAD_DYLIB";
    case kLcEncryptionInfo: return "LC_ENCRYPTION_INFO";
    // This kind and the next differ only in the LC_REQ_DYLD bit (0x22 and 0x80000022), so masking
    // that bit off before the call would merge them.
    case kLcDyldInfo: return "LC_DYLD_INFO";
    case kLcDyldInfoOnly: return "LC_DYLD_INFO_ONLY";
    case kLcLoadUpwardDylib: return "LC_LOAD_UPWARD_DYLIB";
    case kLcVersionMinMacOSX: return "LC_VERSION_MIN_MACOSX";
    case kLcVersionMinIPhoneOS: return "LC_VERSION_MIN_IPHONEOS";
    case kLcFunctionStarts: return "LC_FUNCTION_STARTS";
    case kLcDyldEnvironment: return "LC_DYLD_ENVIRONMENT";
    case kLcMain: return "LC_MAIN";
    case kLcDataInCode: return "LC_DATA_IN_CODE";
    case kLcSourceVersion: return "LC_SOURCE_VERSION";
    case kLcDylibCodeSignDrs: return "LC_DYLIB_CODE_SIGN_DRS";
    case kLcEncryptionInfo64: return "LC_ENCRYPTION_INFO_64";
    case kLcLinkerOption: return "LC_LINKER_OPTION";
    case kLcLinkerOptimizationHint: return "LC_LINKER_OPTIMIZATION_HINT";
    case kLcVersionMinTvOS: return "LC_VERSION_MIN_TVOS";
    case kLcVersionMinWatchOS: return "LC_VERSION_MIN_WATCHOS";
    case kLcNote: return "LC_NOTE";
    case kLcBuildVersion: return "LC_BUILD_VERSION";
    case kLcDyldExportsTrie: return "LC_DYLD_EXPORTS_TRIE";
    case kLcDyldChainedFixups: return "LC_DYLD_CHAINED_FIXUPS";
    // The label includes the high bit, giving 0x80000035; a bare 0x35 does not match it.
    case 0x35 | kLcReqDyld: return "LC_FILESET_ENTRY";
    default: return nullptr;
  }
}

// Returns a string of its own and never a null, so messages can use it without a check.
std::string describeLoadCommand(std::uint32_t cmd) {
  if (const char* name = loadCommandName(cmd)) return name;
  char text[32];
  // Eight zero-padded digits keep the width fixed: 0x7f gives "cmd 0x0000007f", 14 characters and
  // a terminator in 32 bytes.
  std::snprintf(text, sizeof text, "cmd 0x%08x", static_cast<unsigned>(cmd));
  return text;
}

}  // namespace obrelle::macho
