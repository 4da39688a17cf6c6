// Names for the numbers of a Mach header as the header listing gives them, for display only:
// the records keep the numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace obrelle {

// "x86_64", "arm64", "arm64e", "i386", ... for a CPU type and subtype written in decimal;
// none for a number that has no name here.
std::optional<std::string> cpuTypeName(std::string_view cputype, std::string_view cpusubtype = {});
// "executable", "dylib", "bundle", ... for a file type written in decimal; none otherwise.
std::optional<std::string> fileTypeName(std::string_view filetype);

// The names of the header's flags ("NOUNDEFS", "DYLDLINK", "TWOLEVEL", "PIE", ...) for flags
// written in hexadecimal ("0x00200085"), lowest bit first; a bit with no name is written as
// its hexadecimal value. None for a text that is not such a number.
std::optional<std::vector<std::string>> headerFlagNames(std::string_view flags);

}  // namespace obrelle
