#include "app/MachONames.h"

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

constexpr std::uint64_t kArch64 = 0x01000000;
constexpr std::uint64_t kArch64_32 = 0x02000000;

}  // namespace

std::optional<std::string> cpuTypeName(std::string_view cputype, std::string_view cpusubtype) {
  const auto type = decimal(cputype);
  if (!type) return std::nullopt;
  // The listing prints the subtype without its capability bits; masked all the same.
  const std::uint64_t subtype = decimal(cpusubtype).value_or(0) & 0x00ffffff;
  switch (*type) {
    case 7:
      return std::string("i386");
    case 7 | kArch64:
      return std::string(subtype == 8 ? "x86_64h" : "x86_64");
    case 12:
      switch (subtype) {
        case 6:
          return std::string("armv6");
        case 9:
          return std::string("armv7");
        case 11:
          return std::string("armv7s");
        case 12:
          return std::string("armv7k");
        default:
          return std::string("arm");
      }
    case 12 | kArch64:
      return std::string(subtype == 2 ? "arm64e" : "arm64");
    case 12 | kArch64_32:
      return std::string("arm64_32");
    case 18:
      return std::string("ppc");
    case 18 | kArch64:
      return std::string("ppc64");
    default:
      return std::nullopt;
  }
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
