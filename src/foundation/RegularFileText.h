// The whole text of a small file that the program reads as input (a baseline, a package's
// manifest), read without ever waiting on a FIFO or a device put where the file should be.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace obrelle {

// The file's bytes, or none with why set to the reason in words ("No such file or
// directory", "not a regular file", "larger than 64 MiB"). largest: the most bytes read, a
// whole number of MiB.
std::optional<std::string> regularFileText(const std::string& path, std::size_t largest, std::string& why);

}  // namespace obrelle
