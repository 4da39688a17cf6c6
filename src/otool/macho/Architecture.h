// Architecture names as -arch spells them, and the architecture this program runs on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace obrelle::macho {

// The conventional name of a processor type and subtype ("x86_64", "arm64", "ppc", "armv7"),
// or "cputype N cpusubtype M" for one without a name.
std::string architectureName(std::uint32_t cputype, std::uint32_t cpusubtype);

// True when name selects this processor type and subtype: its exact name, or the family
// name ("arm" for any 32-bit ARM, "x86_64" for x86_64h too).
bool architectureMatches(std::string_view name, std::uint32_t cputype, std::uint32_t cpusubtype);

// True when name is an architecture this program knows at all.
bool isKnownArchitectureName(std::string_view name);

// The processor type of the machine this program was built for, or 0 when it has no Mach-O
// processor type.
std::uint32_t hostCpuType();

}  // namespace obrelle::macho
