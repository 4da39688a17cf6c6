// The code signature of one image: the super blob that LC_CODE_SIGNATURE points at, its index
// of blobs, and what each code directory says of the image (identifier, team, flags, the
// hash of every page and of the special files). Like the symbols, reading it is work of its
// own, asked for by name. Every field of the signature is big-endian whatever the image's own
// byte order. Every offset, count and hash span is checked against its container; what does
// not fit is a problem that names its place, and no count is trusted past the bytes it needs.
// Only reading: the hashing of the pages belongs to whoever verifies them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "otool/macho/MachOReader.h"

namespace obrelle::macho {

// Blob magics.
inline constexpr std::uint32_t kCsMagicEmbeddedSignature = 0xfade0cc0;  // the super blob
inline constexpr std::uint32_t kCsMagicCodeDirectory = 0xfade0c02;
inline constexpr std::uint32_t kCsMagicRequirements = 0xfade0c01;
inline constexpr std::uint32_t kCsMagicEntitlements = 0xfade7171;     // an XML property list
inline constexpr std::uint32_t kCsMagicDerEntitlements = 0xfade7172;  // the same, DER-encoded
inline constexpr std::uint32_t kCsMagicBlobWrapper = 0xfade0b01;      // the CMS signature

// Slot types of the super blob's index.
inline constexpr std::uint32_t kCsSlotCodeDirectory = 0;
inline constexpr std::uint32_t kCsSlotRequirements = 2;
inline constexpr std::uint32_t kCsSlotEntitlements = 5;
inline constexpr std::uint32_t kCsSlotDerEntitlements = 7;
inline constexpr std::uint32_t kCsSlotAlternateCodeDirectories = 0x1000;  // up to five of them
inline constexpr std::uint32_t kCsSlotCmsSignature = 0x10000;

// Special slots of a code directory: the hash of each of these is at hashOffset - N * hashSize.
inline constexpr std::uint32_t kCsSpecialInfoPlist = 1;
inline constexpr std::uint32_t kCsSpecialRequirements = 2;
inline constexpr std::uint32_t kCsSpecialResourceDirectory = 3;
inline constexpr std::uint32_t kCsSpecialEntitlements = 5;
inline constexpr std::uint32_t kCsSpecialDerEntitlements = 7;

// Hash types.
inline constexpr std::uint8_t kCsHashSha1 = 1;
inline constexpr std::uint8_t kCsHashSha256 = 2;
inline constexpr std::uint8_t kCsHashSha256Truncated = 3;  // SHA-256 cut to 20 bytes
inline constexpr std::uint8_t kCsHashSha384 = 4;

// Code directory flags (a few of them).
inline constexpr std::uint32_t kCsFlagAdhoc = 0x2;
inline constexpr std::uint32_t kCsFlagRuntime = 0x10000;
inline constexpr std::uint32_t kCsFlagLinkerSigned = 0x20000;

// The versions that added fields at the end of a code directory.
inline constexpr std::uint32_t kCsVersionTeam = 0x20200;
inline constexpr std::uint32_t kCsVersionCodeLimit64 = 0x20300;
inline constexpr std::uint32_t kCsVersionExecSegment = 0x20400;

struct ExecSegment {
  std::uint64_t base = 0;
  std::uint64_t limit = 0;
  std::uint64_t flags = 0;
};

struct CodeDirectory {
  std::uint32_t slotType = 0;  // kCsSlotCodeDirectory or kCsSlotAlternateCodeDirectories + N
  std::uint64_t offset = 0;    // from the start of the super blob
  std::uint32_t version = 0;
  std::uint32_t flags = 0;
  std::uint32_t hashOffset = 0;
  std::uint32_t identOffset = 0;
  std::uint32_t nSpecialSlots = 0;
  std::uint32_t nCodeSlots = 0;
  std::uint64_t codeLimit = 0;  // codeLimit64 when the version has it and it is set
  std::uint8_t hashSize = 0;
  std::uint8_t hashType = 0;
  std::uint8_t platform = 0;
  std::uint8_t pageSizeLog2 = 0;  // 0: the whole code limit is one page
  std::string identifier;
  std::optional<std::string> teamIdentifier;  // from version 0x20200, when teamOffset is set
  std::optional<ExecSegment> execSegment;     // from version 0x20400
  // The hash of each page, in order: hashSize bytes each, inside the signature.
  std::vector<std::span<const unsigned char>> codeHashes;
  // specialHashes[N - 1] is the hash of special slot -N; all zeros when the slot is unused.
  std::vector<std::span<const unsigned char>> specialHashes;

  // The page size in bytes; the code limit when pageSizeLog2 is 0, and 0 when it is too
  // large to be a size at all.
  std::uint64_t pageSize() const {
    if (pageSizeLog2 == 0) return codeLimit;
    return pageSizeLog2 < 64 ? std::uint64_t{1} << pageSizeLog2 : 0;
  }
  // The hash of special slot -slot, when the directory has that many special slots.
  std::optional<std::span<const unsigned char>> specialHash(std::uint32_t slot) const;
};

// One entry of the super blob's index and the blob it points at.
struct SignatureBlob {
  std::uint32_t slotType = 0;
  std::uint32_t offset = 0;  // from the start of the super blob
  std::uint32_t magic = 0;
  // The whole blob, its magic and length included: what a special slot's hash covers.
  std::span<const unsigned char> bytes;
  // What follows the blob's eight-byte header.
  std::span<const unsigned char> payload() const { return bytes.size() < 8 ? bytes.subspan(0, 0) : bytes.subspan(8); }
};

struct CodeSignature {
  std::uint32_t dataOffset = 0;  // LC_CODE_SIGNATURE's dataoff and datasize, in the image
  std::uint32_t dataSize = 0;
  std::uint32_t magic = 0;  // of the super blob
  std::uint32_t length = 0;
  std::uint32_t count = 0;
  std::vector<SignatureBlob> blobs;  // the sound entries of the index, in index order
  // The primary directory first (when it can be read), then the alternates in index order.
  std::vector<CodeDirectory> codeDirectories;
  std::vector<std::string> problems;  // each names the blob or field and what is wrong

  // The blob of a slot type, when the index has one that could be read.
  const SignatureBlob* blob(std::uint32_t slotType) const;
};

// The signature of image; nothing when it has no LC_CODE_SIGNATURE. Its blobs and hashes are
// spans of the image's bytes, valid as long as those are. A command whose data lies
// outside the image gives a signature with nothing but that problem.
std::optional<CodeSignature> readCodeSignature(const Image& image);

// One code directory blob (bytes: the whole blob, its header included), as readCodeSignature
// reads each. imageSize bounds the code limit; place begins each problem.
std::optional<CodeDirectory> readCodeDirectory(std::span<const unsigned char> bytes, std::uint64_t imageSize,
                                               const std::string& place, std::vector<std::string>& problems);

// The keys of the top dictionary of an XML entitlements blob's payload, in file order;
// nothing when the text is no dictionary whose tags balance.
std::optional<std::vector<std::string>> entitlementKeys(std::span<const unsigned char> xml);

// "SHA-256", "SHA-1"...; "hash type N" for others.
std::string hashTypeName(std::uint8_t hashType);
// The digest length of a hash type (20, 32, 48); 0 when it is unknown.
std::uint32_t hashTypeDigestSize(std::uint8_t hashType);
// The names of the set flags, lowest first: "adhoc", "runtime", "linker-signed"...; a set bit
// without a name is written as its value in hex.
std::vector<std::string> codeDirectoryFlagNames(std::uint32_t flags);
// "code directory", "requirements", "entitlements", "CMS signature", "alternate code
// directory 1"...; "slot 0xN" for others.
std::string slotTypeName(std::uint32_t slotType);

}  // namespace obrelle::macho
