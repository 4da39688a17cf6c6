// Names for the numbers of a code signature, as the listings and the checks write them.
#include <array>
#include <cstdio>
#include <utility>

#include "otool/macho/CodeSignature.h"

namespace obrelle::macho {

namespace {

// The cast makes the argument match %llx whatever type std::uint64_t is. The longest result, "0x"
// with 16 digits and the terminator, takes 19 of the 24 bytes.
std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Rows stand in ascending bit order, because codeDirectoryFlagNames lists names in table order.
// Each row holds a single bit.
constexpr std::array<std::pair<std::uint32_t, const char*>, 10> kFlagNames{{
    {0x1, "host"},
    {kCsFlagAdhoc, "adhoc"},
    {0x100, "hard"},
    {0x200, "kill"},
    {0x400, "expires"},
    {0x800, "restrict"},
    {0x1000, "enforcement"},
    {0x2000, "library-validation"},
    {kCsFlagRuntime, "runtime"},
    {kCsFlagLinkerSigned, "linker-signed"},
}};

}  // namespace

std::string hashTypeName(std::uint8_t hashType) {
  switch (hashType) {
    case kCsHashSha1:
      return "SHA-1";
    case kCsHashSha256:
      return "SHA-256";
    case kCsHashSha256Truncated:
      return "SHA-256/20";
    case kCsHashSha384:
      return "SHA-384";
    default:
      // std::to_string promotes the 8-bit value to int, so type 9 reads "hash type 9", not a
      // character.
      return "hash type " + std::to_string(hashType);
  }
}

// The size does not identify the type: SHA-1 and truncated SHA-256 both give 20.
std::uint32_t hashTypeDigestSize(std::uint8_t hashType) {
  switch (hashType) {
    case kCsHashSha1:
      return 20;
    case kCsHashSha256:
      return 32;
    case kCsHashSha256Truncated:
      return 20;
    case kCsHashSha384:
      return 48;
    default:
      return 0;
  }
}

// Named bits come first, then the leftovers in hex: 0x20006 gives "adhoc", "linker-signed", "0x4".
// Zero gives an empty list.
std::vector<std::string> codeDirectoryFlagNames(std::uint32_t flags) {
  std::vector<std::string> names;
  std::uint32_t unnamed = flags;
  for (const auto& [bit, name] : kFlagNames) {
    if ((flags & bit) == 0) continue;
    names.emplace_back(name);
    unnamed &= ~bit;
  }
  // Shifting the top bit out of the unsigned value leaves 0, which ends the loop after bit 31.
  for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
    if ((unnamed & bit) != 0) names.push_back(hex(bit));
  return names;
}

std::string slotTypeName(std::uint32_t slotType) {
  switch (slotType) {
    case kCsSlotCodeDirectory:
      return "code directory";
    case kCsSlotRequirements:
      return "requirements";
    case kCsSlotEntitlements:
      return "entitlements";
    case kCsSlotDerEntitlements:
      return "DER entitlements";
    case kCsSlotCmsSignature:
      return "CMS signature";
    default:
      break;
  }
  // Alternates are numbered from 0: 0x1000 to 0x1004 give 0 to 4, while 0x1005 falls through to
  // "slot 0x1005".
  if (slotType >= kCsSlotAlternateCodeDirectories && slotType < kCsSlotAlternateCodeDirectories + 5)
    return "alternate code directory " + std::to_string(slotType - kCsSlotAlternateCodeDirectories);
  return "slot " + hex(slotType);
}

}  // namespace obrelle::macho
