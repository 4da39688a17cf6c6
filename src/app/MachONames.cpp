#include "app/MachONames.h"

#include <cstdint>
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

}  // namespace obrelle
