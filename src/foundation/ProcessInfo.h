// Facts about the running process.
#pragma once

#include <string>

namespace obrelle {

// The absolute path of the running program's executable, links resolved; empty if unknown.
std::string currentExecutablePath();

// The process's working folder; empty if unknown.
std::string currentWorkingFolder();

}  // namespace obrelle
