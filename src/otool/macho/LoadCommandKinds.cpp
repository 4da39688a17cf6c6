#include "otool/macho/LoadCommandKinds.h"

#include <cstdio>

namespace obrelle::macho {

namespace {

// A kind listed twice would make the later row dead: the look-up takes the first.
constexpr bool numbersAreUnique() {
  for (const auto& a : kLoadCommandKinds)
    for (const auto& b : kLoadCommandKinds)
      if (&a != &b && a.cmd == b.cmd) return false;
  return true;
}
static_assert(numbersAreUnique());

// The reader checks the string field of exactly these two records, by its label.
constexpr bool stringFieldsFollowLayouts() {
  for (const auto& kind : kLoadCommandKinds) {
    const bool hasString = kind.layout == CommandLayout::Dylib || kind.layout == CommandLayout::String;
    if (hasString != (kind.stringField != nullptr)) return false;
  }
  return true;
}
static_assert(stringFieldsFollowLayouts());

}  // namespace

const LoadCommandKind* findLoadCommandKind(std::uint32_t cmd) {
  for (const auto& kind : kLoadCommandKinds)
    if (kind.cmd == cmd) return &kind;
  return nullptr;
}

const char* loadCommandName(std::uint32_t cmd) {
  const LoadCommandKind* kind = findLoadCommandKind(cmd);
  return kind ? kind->name : nullptr;
}

std::string describeLoadCommand(std::uint32_t cmd) {
  if (const char* name = loadCommandName(cmd)) return name;
  char text[32];
  std::snprintf(text, sizeof text, "cmd 0x%08x", static_cast<unsigned>(cmd));
  return text;
}

}  // namespace obrelle::macho
