// Code signatures written byte by byte: a super blob with code directories of chosen hash
// types, version, flags, identifier and team, and optional requirements, entitlements and
// CMS blobs; and a linked file re-signed with one in place of the linker's signature.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/MachOBytes.h"

namespace obrelle::testing {

struct SignatureRecipe {
  // One code directory per entry: the first is the primary one, the others alternates
  // 0x1000, 0x1001... (1 SHA-1, 2 SHA-256, 3 SHA-256 cut to 20 bytes, 4 SHA-384).
  std::vector<std::uint8_t> hashTypes = {2};
  std::uint32_t version = 0x20400;
  std::uint32_t flags = 0;
  std::uint8_t pageSizeLog2 = 12;
  std::string identifier = "signed";
  std::string team;                         // empty: none
  std::optional<std::string> entitlements;  // the XML text of an entitlements blob
  bool requirements = false;                // an empty requirement set
  bool cms = true;                          // an empty CMS wrapper, as an ad hoc signature has
  // When set, the CMS blob holds what it makes of the primary code directory blob, padded
  // with zeros to cmsSize bytes (so the signature's size is known before anything is signed).
  std::function<Bytes(std::span<const unsigned char> codeDirectory)> signCms;
  std::size_t cmsSize = 8192;
  std::optional<Bytes> infoPlist;      // the Info.plist whose hash special slot -1 holds
  std::optional<Bytes> codeResources;  // the resource seal whose hash special slot -3 holds
};

struct BuiltSignature {
  Bytes bytes;  // the super blob
  // Where each code directory begins in bytes, in the order of hashTypes.
  std::vector<std::size_t> codeDirectoryOffsets;
};

// The super blob that signs code (the image's bytes up to the code limit).
BuiltSignature signatureBytes(const SignatureRecipe& signing, std::span<const unsigned char> code);

// A 64-bit little-endian file that has LC_CODE_SIGNATURE at the end of __LINKEDIT (as
// ld64.lld writes it), signed anew as signing says: the command's datasize and __LINKEDIT's sizes are
// patched before the pages are hashed. Throws std::runtime_error when the file has no such
// layout.
Bytes resigned(const Bytes& file, const SignatureRecipe& signing);

// The code directory hash of a 64-bit little-endian file: the digest of its primary code
// directory blob by that directory's hash type, cut to 20 bytes. Throws std::runtime_error
// when the file has no such directory.
Bytes codeDirectoryHash(const Bytes& file);

// The SHA-256 and SHA-1 digests of bytes, for tests that compare or write hashes of their own.
Bytes sha256(std::span<const unsigned char> bytes);
Bytes sha1(std::span<const unsigned char> bytes);

Bytes readBytes(const std::filesystem::path& path);

// The XML entitlements that grant each of keys.
std::string entitlementsXml(const std::vector<std::string>& keys);

// A 64-bit file with one byte of its first page changed (in the padding after the load
// commands, which the linker's signature covers): its page no longer matches its hash.
Bytes withFirstPageChanged(Bytes file);

}  // namespace obrelle::testing
