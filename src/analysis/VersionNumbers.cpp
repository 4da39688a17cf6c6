/*
 * Cuts a text at its dots and takes it as a version whole or not at all.
 */
#include "analysis/VersionNumbers.h"

#include <algorithm>

namespace obrelle {

std::optional<std::vector<unsigned long>> versionNumbers(const std::string& text) {
  std::vector<unsigned long> numbers;
  std::size_t start = 0;
  // Equality counts too, so "13." still yields its empty last part and is refused, as is an empty
  // text.
  while (start <= text.size()) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string part = text.substr(start, dot - start);
    // At most nine digits keep std::stoul from overflowing.
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    numbers.push_back(std::stoul(part));
    start = dot + 1;
  }
  while (numbers.size() > 1 && numbers.back() == 0) numbers.pop_back();
  return numbers;
}

}  // namespace obrelle
