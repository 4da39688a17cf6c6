#include "otool/macho/Architecture.h"

#include "otool/macho/MachOFormat.h"

namespace obrelle::macho {

namespace {

struct NamedArchitecture {
  const char* name;
  std::uint32_t cputype;
  std::uint32_t cpusubtype;  // compared without the capability bits
};

constexpr NamedArchitecture kNames[] = {
    {"i386", kCpuTypeX86, 3},         {"x86_64", kCpuTypeX86_64, 3},    {"x86_64h", kCpuTypeX86_64, 8},
    {"ppc", kCpuTypePowerPC, 0},      {"ppc64", kCpuTypePowerPC64, 0},  {"arm64", kCpuTypeArm64, 0},
    {"arm64", kCpuTypeArm64, 1},      {"arm64e", kCpuTypeArm64, 2},     {"arm64_32", kCpuTypeArm64_32, 1},
    {"armv4t", kCpuTypeArm, 5},       {"armv6", kCpuTypeArm, 6},        {"armv5", kCpuTypeArm, 7},
    {"xscale", kCpuTypeArm, 8},       {"armv7", kCpuTypeArm, 9},        {"armv7f", kCpuTypeArm, 10},
    {"armv7s", kCpuTypeArm, 11},      {"armv7k", kCpuTypeArm, 12},      {"armv6m", kCpuTypeArm, 14},
    {"armv7m", kCpuTypeArm, 15},      {"armv7em", kCpuTypeArm, 16},     {"arm", kCpuTypeArm, 0},
    {"ppc7400", kCpuTypePowerPC, 10}, {"ppc970", kCpuTypePowerPC, 100},
};

// Names that stand for a whole processor type whatever the subtype.
struct FamilyName {
  const char* name;
  std::uint32_t cputype;
};
constexpr FamilyName kFamilies[] = {
    {"i386", kCpuTypeX86}, {"x86_64", kCpuTypeX86_64}, {"ppc", kCpuTypePowerPC},       {"ppc64", kCpuTypePowerPC64},
    {"arm", kCpuTypeArm},  {"arm64", kCpuTypeArm64},   {"arm64_32", kCpuTypeArm64_32},
};

}  // namespace

std::string architectureName(std::uint32_t cputype, std::uint32_t cpusubtype) {
  const std::uint32_t subtype = cpusubtype & ~kCpuSubtypeMask;
  for (const auto& entry : kNames)
    if (entry.cputype == cputype && entry.cpusubtype == subtype) return entry.name;
  for (const auto& family : kFamilies)
    if (family.cputype == cputype) return family.name;
  return "cputype " + std::to_string(cputype) + " cpusubtype " + std::to_string(subtype);
}

bool architectureMatches(std::string_view name, std::uint32_t cputype, std::uint32_t cpusubtype) {
  const std::uint32_t subtype = cpusubtype & ~kCpuSubtypeMask;
  for (const auto& family : kFamilies)
    if (name == family.name && family.cputype == cputype) {
      // "x86_64" and "arm64" also take their variants, except the named ones that differ.
      if (name == "arm64" && subtype == 2) return false;
      return true;
    }
  for (const auto& entry : kNames)
    if (name == entry.name && entry.cputype == cputype && entry.cpusubtype == subtype) return true;
  return false;
}

bool isKnownArchitectureName(std::string_view name) {
  for (const auto& entry : kNames)
    if (name == entry.name) return true;
  return false;
}

std::uint32_t hostCpuType() {
#if defined(__x86_64__)
  return kCpuTypeX86_64;
#elif defined(__i386__)
  return kCpuTypeX86;
#elif defined(__aarch64__)
  return kCpuTypeArm64;
#elif defined(__arm__)
  return kCpuTypeArm;
#elif defined(__powerpc64__)
  return kCpuTypePowerPC64;
#elif defined(__powerpc__)
  return kCpuTypePowerPC;
#else
  return 0;
#endif
}

}  // namespace obrelle::macho
