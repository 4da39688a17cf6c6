// What a Mach-O file's code signature says and whether the file still matches it: read in
// this process by our own reader, with the hashes computed by OpenSSL's libcrypto. The
// directories checked are the primary one and every alternate of a stronger hash type; a
// page or blob that differs in any of them makes the file "changed".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/CodeSignatureSigner.h"

namespace obrelle {

// One code directory of the signature, and what its hashes found.
struct CodeDirectorySummary {
  std::uint32_t slotType = 0;  // 0: the primary one; 0x1000 + N: alternate N
  std::uint32_t version = 0;
  std::uint32_t flags = 0;
  std::uint8_t hashType = 0;  // 1 SHA-1, 2 SHA-256, 3 SHA-256 cut to 20 bytes, 4 SHA-384
  std::string hashTypeName;   // "SHA-256"...
  std::uint32_t hashSize = 0;
  std::uint32_t codeSlots = 0;
  std::uint32_t specialSlots = 0;
  std::uint64_t pageSize = 0;
  std::uint64_t codeLimit = 0;
  bool checked = false;  // its hashes were compared with the file
  std::uint64_t pages = 0;
  std::uint64_t pagesDiffering = 0;  // a page without a hash in the directory differs too
  // The hashes of special slots -1 (Info.plist) and -3 (CodeResources); empty when unused.
  std::vector<unsigned char> infoPlistHash;
  std::vector<unsigned char> resourcesHash;
};

// Who vouches for the code: nobody, the one who signed it without a certificate, the linker,
// a team, or a signer that names no team.
enum class SignatureKind : std::uint8_t { Unsigned, AdHoc, LinkerSigned, Team, Signed };

// "unsigned", "ad hoc", "linker-signed", "team", "signed": as reports and records name it.
std::string_view nameOfSignatureKind(SignatureKind kind);

// The names of a code directory's set flags, as flagNames holds them: "adhoc", "runtime", ...
std::vector<std::string> signatureFlagNames(std::uint32_t flags);

struct CodeSignatureCheck {
  bool read = false;     // false when the file or its slice could not be read at all
  bool present = false;  // the slice has LC_CODE_SIGNATURE
  SignatureKind kind = SignatureKind::Unsigned;
  std::string identifier;  // of the primary code directory
  std::string team;        // empty when none
  std::uint32_t flags = 0;
  std::vector<std::string> flagNames;        // "adhoc", "runtime", "linker-signed"...
  std::vector<std::string> entitlementKeys;  // of the XML entitlements, sorted
  bool hasRequirements = false;
  bool hasEntitlements = false;
  bool hasDerEntitlements = false;
  bool hasCmsSignature = false;
  std::uint64_t cmsSize = 0;                          // the CMS blob's payload; 0 or tiny when signed ad hoc
  std::vector<CodeDirectorySummary> codeDirectories;  // the primary first
  // Who signed, from a CMS blob with content; none for the empty blob of an ad hoc signature.
  std::optional<CodeSignatureSigner> signer;

  // The verification, over every checked directory.
  bool verified = false;             // every directory that should be checked could be
  std::uint64_t codePages = 0;       // the pages of the primary directory
  std::uint64_t pagesDiffering = 0;  // the most any checked directory found
  // Whether the blob matches its special slot; nothing when there is neither blob nor hash.
  std::optional<bool> entitlementsMatch;
  std::optional<bool> derEntitlementsMatch;
  std::optional<bool> requirementsMatch;
  bool changed = false;               // a page or a blob differs from its hash
  std::vector<std::string> problems;  // what could not be read or checked, each naming its place
};

// The signature of the slice of architecture (none: the host's slice, else the first, as the
// display tool chooses) of the file at path, checked against the slice's bytes.
CodeSignatureCheck checkCodeSignature(const std::string& path, const std::optional<std::string>& architecture);

// The special files a signature may cover, outside the executable.
enum class SignedFile : std::uint8_t { InfoPlist, CodeResources };
enum class SlotMatch : std::uint8_t {
  NoHash,   // no checked directory has a hash for this file
  Matches,  // every checked directory's hash matches
  Differs,
};

// Compares a file's bytes (its whole content) with the hashes that check kept for it.
SlotMatch matchSignedFile(const CodeSignatureCheck& check, SignedFile file, std::span<const unsigned char> bytes);
// The same for the file at path; a file that cannot be read Differs from a hash there is.
SlotMatch matchSignedFile(const CodeSignatureCheck& check, SignedFile file, const std::string& path);

}  // namespace obrelle
