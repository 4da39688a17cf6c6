// Test listings as the byte spans the parsers take.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/CStringText.h"

namespace obrelle::testing {

inline ByteSpan bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace obrelle::testing
