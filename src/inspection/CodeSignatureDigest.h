// The hashing behind CodeSignatureCheck: digests by a code directory's hash type, with
// OpenSSL's EVP interface, of bytes read in place. Internal to the inspection.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "otool/macho/CodeSignature.h"

namespace obrelle::signature {

// The full digest of bytes by hashType; nothing when the type is unknown or libcrypto fails.
std::optional<std::vector<unsigned char>> digestOf(std::uint8_t hashType, std::span<const unsigned char> bytes);

// The digest by hashType of everything that can still be read from descriptor, read in
// blocks so that a file of any size is hashed in little memory; nothing when the type is
// unknown, a read fails, or libcrypto fails.
std::optional<std::vector<unsigned char>> digestOfStream(std::uint8_t hashType, int descriptor);

// Whether bytes hash to expected, compared over expected's length (a hash size may cut the
// digest short).
bool digestMatches(std::uint8_t hashType, std::span<const unsigned char> bytes,
                   std::span<const unsigned char> expected);

// True when every byte of hash is zero: an unused special slot.
bool isEmptyHash(std::span<const unsigned char> hash);

struct PageCheck {
  std::uint64_t pages = 0;
  std::uint64_t differing = 0;
};

// Hashes each page of image up to the directory's code limit, the last one short, and
// compares it with its code slot. A page without a slot, or past the end of image, differs.
// Only pages with a slot are hashed, so the work is bounded by the signature's size.
PageCheck checkPages(const macho::CodeDirectory& directory, std::span<const unsigned char> image);

}  // namespace obrelle::signature
