#include "app/MachONames.h"

#include "inspection/OTool.h"

#include <charconv>
#include <cstdint>

namespace obrelle {

namespace {

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> cpuTypeName(std::string_view cputype, std::string_view cpusubtype) {
  // The names the inspection gives architectures everywhere else; a processor it has no
  // name for keeps its number.
  InfoDictionary header;
  header.setObject(std::string(cputype), "cputype");
  header.setObject(std::string(cpusubtype.empty() ? "0" : cpusubtype), "cpusubtype");
  std::optional<std::string> name = OTool::architectureOfHeader(header);
  if (!name || name->starts_with("cputype ")) return std::nullopt;
  return name;
}

std::optional<std::string> fileTypeName(std::string_view filetype) {
  static const char* const names[] = {nullptr,   "object",      "executable", "fixed VM library", "core",
                                      "preload", "dylib",       "dylinker",   "bundle",           "dylib stub",
                                      "dSYM",    "kext bundle", "fileset"};
  const auto type = decimal(filetype);
  if (!type || *type == 0 || *type >= std::size(names)) return std::nullopt;
  return std::string(names[*type]);
}

}  // namespace obrelle
