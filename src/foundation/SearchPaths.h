// The library folders of all domains, in search order.
#pragma once

#include <string>
#include <vector>

namespace obrelle {

// The user's library folder ($HOME/Library, when HOME is set and absolute), then
// /Library, /Network/Library and /System/Library.
std::vector<std::string> libraryFoldersOfAllDomains();

}  // namespace obrelle
