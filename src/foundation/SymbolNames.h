// Symbol names as a person reads them.
#pragma once

#include <string>
#include <string_view>

namespace obrelle {

// A C++ symbol ("__ZN3foo3barEv") as its declaration ("foo::bar()"), through the C++
// runtime's demangler; any other name, and one the demangler refuses, as it is.
std::string demangledSymbolName(std::string_view name);

}  // namespace obrelle
