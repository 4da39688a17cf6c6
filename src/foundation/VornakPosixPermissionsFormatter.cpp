#include "foundation/VornakPosixPermissionsFormatter.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace obrelle {

namespace {

// Owner, group, others; read, write, execute: bit 0400 for the first position, 0001 for the last.
constexpr char kSetLetters[9] = {'r', 'w', 'x', 'r', 'w', 'x', 'r', 'w', 'x'};

constexpr std::uint32_t bitOfPosition(int position) { return 0400u >> position; }

// A number's value as a 32-bit unsigned integer, as the platform's number classes give it:
// integers wrap, reals drop their fraction. Booleans are numbers there, 1 and 0.
std::uint32_t unsignedIntValue(const InfoValue& value) {
  if (const bool* flag = value.boolean()) return *flag ? 1u : 0u;
  const InfoNumber* number = value.number();
  if (number == nullptr) return 0;
  if (const auto* i = std::get_if<std::int64_t>(&number->value)) return static_cast<std::uint32_t>(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&number->value)) return static_cast<std::uint32_t>(*u);
  return static_cast<std::uint32_t>(number->asUnsigned());
}

// The text's UTF-16 units: a character beyond the basic plane takes two, so its length is
// what an editing field reports. A stray byte that is not valid UTF-8 counts as one unit.
std::vector<char16_t> utf16Units(const std::string& text) {
  std::vector<char16_t> units;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t code = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
      length = 4;
      code = lead & 0x07u;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    }
    bool valid = length == 1 || i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0u) == 0x80u;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (!valid) {
      units.push_back(static_cast<char16_t>(lead));
      ++i;
      continue;
    }
    if (code >= 0x10000u) {
      code -= 0x10000u;
      units.push_back(static_cast<char16_t>(0xD800u + (code >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00u + (code & 0x3FFu)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return units;
}

}  // namespace

std::string VornakPosixPermissionsFormatter::stringForObjectValue(const InfoValue* value) const {
  const std::uint32_t bits = value != nullptr ? unsignedIntValue(*value) : 0u;
  char letters[9];
  for (int position = 0; position < 9; ++position)
    letters[position] = (bits & bitOfPosition(position)) != 0 ? kSetLetters[position] : '-';
  char text[10];
  std::snprintf(text, sizeof text, "%c%c%c%c%c%c%c%c%c", letters[0], letters[1], letters[2], letters[3], letters[4],
                letters[5], letters[6], letters[7], letters[8]);
  const std::string result(text);
  return formattedString(&result);
}

bool VornakPosixPermissionsFormatter::getObjectValue(std::optional<InfoValue>* value, const std::string& string,
                                                     std::optional<std::string>* errorDescription) const {
  if (errorDescription != nullptr) errorDescription->reset();
  if (value == nullptr) return true;

  const std::vector<char16_t> units = utf16Units(string);
  if (units.size() != 9) {
    if (errorDescription != nullptr) *errorDescription = "must be 9 characters long";
    return false;
  }
  std::uint32_t bits = 0;
  for (int position = 0; position < 9; ++position) {
    if (units[static_cast<std::size_t>(position)] != u'-') bits |= bitOfPosition(position);
  }
  *value = InfoValue::unsignedInteger(bits);
  return true;
}

std::string VornakPosixPermissionsFormatter::formattedString(const std::string* text) const {
  return text != nullptr ? *text : std::string();
}

}  // namespace obrelle
