#include "foundation/SymbolNames.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace obrelle {

std::string demangledSymbolName(std::string_view name) {
  // Mach-O symbols carry the C compiler's leading underscore before the Itanium "_Z".
  if (!name.starts_with("__Z")) return std::string(name);
  const std::string mangled(name.substr(1));
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> text(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

}  // namespace obrelle
