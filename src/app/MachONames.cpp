#include "app/MachONames.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "foundation/CStringText.h"
#include "inspection/OTool.h"

namespace obrelle {

std::optional<std::string> cpuTypeName(std::string_view cputype, std::string_view cpusubtype) {
  const std::optional<std::uint32_t> type = decimalValue(cputype);
  const std::optional<std::uint32_t> subtype =
      cpusubtype.empty() ? std::optional<std::uint32_t>(0) : decimalValue(cpusubtype);
  if (!type || !subtype) return std::nullopt;
  // The names the inspection gives architectures everywhere else; a processor it has no
  // name for keeps its number.
  return OTool::knownArchitectureName(*type, *subtype);
}

std::optional<std::string> fileTypeName(std::string_view filetype) {
  static const char* const names[] = {nullptr,   "object",      "executable", "fixed VM library", "core",
                                      "preload", "dylib",       "dylinker",   "bundle",           "dylib stub",
                                      "dSYM",    "kext bundle", "fileset"};
  const auto type = decimalValue(filetype);
  if (!type || *type == 0 || *type >= std::size(names)) return std::nullopt;
  return std::string(names[*type]);
}

std::optional<std::vector<std::string>> headerFlagNames(std::string_view flags) {
  // The bits of the header's flags, from the lowest: the names the platform's header gives
  // them, without the "MH_".
  static const char* const names[32] = {"NOUNDEFS",
                                        "INCRLINK",
                                        "DYLDLINK",
                                        "BINDATLOAD",
                                        "PREBOUND",
                                        "SPLIT_SEGS",
                                        "LAZY_INIT",
                                        "TWOLEVEL",
                                        "FORCE_FLAT",
                                        "NOMULTIDEFS",
                                        "NOFIXPREBINDING",
                                        "PREBINDABLE",
                                        "ALLMODSBOUND",
                                        "SUBSECTIONS_VIA_SYMBOLS",
                                        "CANONICAL",
                                        "WEAK_DEFINES",
                                        "BINDS_TO_WEAK",
                                        "ALLOW_STACK_EXECUTION",
                                        "ROOT_SAFE",
                                        "SETUID_SAFE",
                                        "NO_REEXPORTED_DYLIBS",
                                        "PIE",
                                        "DEAD_STRIPPABLE_DYLIB",
                                        "HAS_TLV_DESCRIPTORS",
                                        "NO_HEAP_EXECUTION",
                                        "APP_EXTENSION_SAFE",
                                        "NLIST_OUTOFSYNC_WITH_DYLDINFO",
                                        "SIM_SUPPORT",
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        "DYLIB_IN_CACHE"};
  if (!flags.starts_with("0x") || flags.size() < 3 || flags.size() > 10) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : flags.substr(2)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  std::vector<std::string> set;
  for (unsigned bit = 0; bit < 32; ++bit) {
    if ((value & (1u << bit)) == 0) continue;
    if (names[bit] != nullptr) {
      set.emplace_back(names[bit]);
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%x", 1u << bit);
      set.emplace_back(hex);
    }
  }
  return set;
}

}  // namespace obrelle
