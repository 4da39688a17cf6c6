// The library folders of all domains, in search order.
#pragma once

#include <string>
#include <vector>

namespace obrelle {

// The user's library folder (HOME/Library, HOME taken from the password database when the
// variable is unset or relative), then /Library, /Network/Library and /System/Library.
std::vector<std::string> libraryFoldersOfAllDomains();

}  // namespace obrelle
