// The names of load commands (LC_SEGMENT_64, LC_LOAD_DYLIB, ...).
#pragma once

#include <cstdint>
#include <string>

namespace obrelle::macho {

// The command's name, or nullptr for a command this program does not know.
const char* loadCommandName(std::uint32_t cmd);

// The name, or "cmd 0x........" for an unknown command; for messages.
std::string describeLoadCommand(std::uint32_t cmd);

}  // namespace obrelle::macho
