#include "String+CompareLastPathComponent.h"

#include "PathString.h"

namespace obrelle {

int compareLastPathComponent(std::string_view path, std::string_view other) {
  return lastPathComponent(path).compare(lastPathComponent(other));
}

}  // namespace obrelle
