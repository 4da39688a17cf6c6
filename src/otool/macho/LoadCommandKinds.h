// Look-ups in the table of load-command kinds (LoadCommandTable.h).
#pragma once

#include <cstdint>
#include <string>

#include "otool/macho/LoadCommandTable.h"

namespace obrelle::macho {

// The row of the command's kind, or nullptr for a command this program does not know.
const LoadCommandKind* findLoadCommandKind(std::uint32_t cmd);

// The command's name, or nullptr for a command this program does not know.
const char* loadCommandName(std::uint32_t cmd);

// The name, or "cmd 0x........" for an unknown command; for messages.
std::string describeLoadCommand(std::uint32_t cmd);

}  // namespace obrelle::macho
