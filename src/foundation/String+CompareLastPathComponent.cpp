/*
 * Reduces both paths to their last components before comparing, so differing folders never affect
 * the order.
 */
#include "foundation/String+CompareLastPathComponent.h"

#include "foundation/PathString.h"

namespace obrelle {

int compareLastPathComponent(std::string_view path, std::string_view other) {
  return lastPathComponent(path).compare(lastPathComponent(other));
}

}  // namespace obrelle
