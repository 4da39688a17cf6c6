/*
 * Reads the code signature of one slice of a Mach-O file and compares it with the slice's bytes.
 * checkCodeSignature maps the file and picks the image, and checkImage then makes a summary of
 * each code directory, has describe record what the signature claims, and has verify hash the
 * pages and blobs. All of them fill the same CodeSignatureCheck. The summaries must be there
 * before verify runs, since it finds them by the directory's position, and there must be at least
 * one directory, since describe and verify take the first as the primary.
 */
#include "inspection/CodeSignatureCheck.h"

#include <algorithm>
#include <string_view>

#include "foundation/PropertyList.h"
#include "inspection/CodeSignatureDigest.h"
#include "otool/macho/FileInput.h"
#include "otool/macho/MachOReader.h"

namespace obrelle {

namespace {

using macho::CodeDirectory;
using macho::CodeSignature;
using macho::SignatureBlob;

// How strong each hash type is, to pick the alternates worth checking beside the primary.
int strength(std::uint8_t hashType) {
  // Only the order of these numbers matters, except for 0: verify takes it as a type whose hashes
  // cannot be checked.
  switch (hashType) {
    case macho::kCsHashSha1:
      return 1;
    case macho::kCsHashSha256Truncated:
      return 2;
    case macho::kCsHashSha256:
      return 3;
    case macho::kCsHashSha384:
      return 4;
    default:
      return 0;
  }
}

// The order of the tests decides: a directory with both the linker-signed and ad hoc flags is
// LinkerSigned, and a team identifier counts only when neither flag is set.
SignatureKind kindOf(const CodeDirectory& primary) {
  if ((primary.flags & macho::kCsFlagLinkerSigned) != 0) return SignatureKind::LinkerSigned;
  if ((primary.flags & macho::kCsFlagAdhoc) != 0) return SignatureKind::AdHoc;
  return primary.teamIdentifier ? SignatureKind::Team : SignatureKind::Signed;
}

// A slot the directory lacks and one with an empty hash both give an empty vector, so readers of
// the summary have one case to test for.
std::vector<unsigned char> specialHashCopy(const CodeDirectory& directory, std::uint32_t slot) {
  const auto hash = directory.specialHash(slot);
  if (!hash || signature::isEmptyHash(*hash)) return {};
  return {hash->begin(), hash->end()};
}

CodeDirectorySummary summaryOf(const CodeDirectory& directory) {
  CodeDirectorySummary summary;
  summary.slotType = directory.slotType;
  summary.version = directory.version;
  summary.flags = directory.flags;
  summary.hashType = directory.hashType;
  summary.hashTypeName = macho::hashTypeName(directory.hashType);
  summary.hashSize = directory.hashSize;
  summary.codeSlots = directory.nCodeSlots;
  summary.specialSlots = directory.nSpecialSlots;
  summary.pageSize = directory.pageSize();
  summary.codeLimit = directory.codeLimit;
  summary.infoPlistHash = specialHashCopy(directory, macho::kCsSpecialInfoPlist);
  summary.resourcesHash = specialHashCopy(directory, macho::kCsSpecialResourceDirectory);
  return summary;
}

std::vector<std::string> entitlementKeysOf(const SignatureBlob& blob, std::vector<std::string>& problems) {
  const auto payload = blob.payload();
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  const InfoDictionaryRef dictionary = dictionaryFromPropertyListBytes(text);
  // The failure is noted as a problem only. The blob can still match its special slot, because
  // blobMatches compares its bytes and does not parse them.
  if (!dictionary) {
    problems.push_back("code signature: the entitlements are no property list with a dictionary at its top");
    return {};
  }
  std::vector<std::string> keys;
  for (const auto& entry : *dictionary) keys.push_back(entry.first);
  return keys;
}

// Whether the blob of a slot type matches special slot slot of every checked directory.
std::optional<bool> blobMatches(const CodeSignature& signature, const std::vector<const CodeDirectory*>& checked,
                                std::uint32_t slotType, std::uint32_t slot) {
  const SignatureBlob* blob = signature.blob(slotType);
  // Stays without a value until some directory has something to compare, which tells "nothing to
  // check" from "matches".
  std::optional<bool> matches;
  for (const CodeDirectory* directory : checked) {
    const auto hash = directory->specialHash(slot);
    const bool hasHash = hash && !signature::isEmptyHash(*hash);
    // With neither blob nor hash there is nothing to judge. With just one of the two, same is
    // false below: a blob that is not hashed, or a hash whose blob is gone, is a mismatch.
    if (!blob && !hasHash) continue;
    const bool same = blob && hasHash && signature::digestMatches(directory->hashType, blob->bytes, *hash);
    // One mismatch settles it: a first directory that matches gives true, a second that differs
    // gives false, and a third cannot turn it back.
    matches = matches.value_or(true) && same;
  }
  return matches;
}

}  // namespace

std::vector<std::string> signatureFlagNames(std::uint32_t flags) { return macho::codeDirectoryFlagNames(flags); }

namespace {

void describe(const CodeSignature& signature, CodeSignatureCheck& check) {
  const CodeDirectory& primary = signature.codeDirectories.front();
  check.kind = kindOf(primary);
  check.identifier = primary.identifier;
  check.team = primary.teamIdentifier.value_or("");
  check.flags = primary.flags;
  check.flagNames = signatureFlagNames(primary.flags);
  check.hasRequirements = signature.blob(macho::kCsSlotRequirements) != nullptr;
  check.hasDerEntitlements = signature.blob(macho::kCsSlotDerEntitlements) != nullptr;
  if (const SignatureBlob* entitlements = signature.blob(macho::kCsSlotEntitlements)) {
    check.hasEntitlements = true;
    check.entitlementKeys = entitlementKeysOf(*entitlements, check.problems);
  }
  if (const SignatureBlob* cms = signature.blob(macho::kCsSlotCmsSignature)) {
    check.hasCmsSignature = true;
    check.cmsSize = cms->payload().size();
    // The CMS signature is made over the code directory, which it does not contain, so the
    // directory's bytes are handed over with it; without a primary directory an empty span goes
    // in.
    const SignatureBlob* directory = signature.blob(macho::kCsSlotCodeDirectory);
    if (!cms->payload().empty())
      check.signer =
          readCodeSignatureSigner(cms->payload(), directory ? directory->bytes : std::span<const unsigned char>());
  }
}

// Needs check.codeDirectories to hold one summary for each directory of signature, in the same
// order.
void verify(const CodeSignature& signature, std::span<const unsigned char> image, CodeSignatureCheck& check) {
  const CodeDirectory& primary = signature.codeDirectories.front();
  std::vector<const CodeDirectory*> checked;
  // When the first directory is an alternate standing in for a primary, its hashes are still
  // compared, but verified stays false.
  check.verified = primary.slotType == macho::kCsSlotCodeDirectory;
  for (std::size_t i = 0; i < signature.codeDirectories.size(); ++i) {
    const CodeDirectory& directory = signature.codeDirectories[i];
    CodeDirectorySummary& summary = check.codeDirectories[i];
    // Beside a SHA-1 primary (1), a SHA-256 alternate (3) is checked; beside a SHA-256 primary, a
    // SHA-1 alternate is passed over, as is one of equal strength. Passing over leaves verified as
    // it was.
    if (&directory != &primary && strength(directory.hashType) <= strength(primary.hashType)) continue;
    if (directory.codeHashes.size() != directory.nCodeSlots || strength(directory.hashType) == 0) {
      check.verified = false;  // the reader named why its hashes cannot be used
      continue;
    }
    const signature::PageCheck pages = signature::checkPages(directory, image);
    summary.checked = true;
    summary.pages = pages.pages;
    summary.pagesDiffering = pages.differing;
    // The directories hash the same image, so the largest count is kept and not the sum: 2 and 3
    // differing pages give 3.
    check.pagesDiffering = std::max(check.pagesDiffering, pages.differing);
    if (&directory == &primary) check.codePages = pages.pages;
    checked.push_back(&directory);
  }
  check.entitlementsMatch = blobMatches(signature, checked, macho::kCsSlotEntitlements, macho::kCsSpecialEntitlements);
  check.derEntitlementsMatch =
      blobMatches(signature, checked, macho::kCsSlotDerEntitlements, macho::kCsSpecialDerEntitlements);
  check.requirementsMatch = blobMatches(signature, checked, macho::kCsSlotRequirements, macho::kCsSpecialRequirements);
  // An optional without a value does not equal false, so a blob that is absent and not hashed does
  // not count as a change. changed can be false just because a directory was not checked, so it
  // must be read together with verified.
  check.changed = check.pagesDiffering > 0 || check.entitlementsMatch == false || check.derEntitlementsMatch == false ||
                  check.requirementsMatch == false;
}

void checkImage(const macho::Image& image, CodeSignatureCheck& check) {
  const std::optional<CodeSignature> signature = macho::readCodeSignature(image);
  // present stays false and kind Unsigned, yet the caller still sets read: an unsigned file is a
  // result, not a failure.
  if (!signature) return;
  check.present = true;
  check.problems = signature->problems;
  // A signature is there, so the kind is not left at Unsigned; verified keeps its default of
  // false.
  if (signature->codeDirectories.empty()) {
    check.kind = SignatureKind::Signed;
    check.problems.push_back("code signature: no code directory could be read");
    return;
  }
  for (const CodeDirectory& directory : signature->codeDirectories)
    check.codeDirectories.push_back(summaryOf(directory));
  describe(*signature, check);
  verify(*signature, image.data.bytes(), check);
}

}  // namespace

std::string_view nameOfSignatureKind(SignatureKind kind) {
  switch (kind) {
    case SignatureKind::AdHoc:
      return "ad hoc";
    case SignatureKind::LinkerSigned:
      return "linker-signed";
    case SignatureKind::Team:
      return "team";
    case SignatureKind::Signed:
      return "signed";
    case SignatureKind::Unsigned:
      break;
  }
  // Reached for Unsigned and for a value outside the enumeration. The switch has no default, so
  // that a compiler can warn when a new kind is not handled.
  return "unsigned";
}

CodeSignatureCheck checkCodeSignature(const std::string& path, const std::optional<std::string>& architecture) {
  CodeSignatureCheck check;
  macho::MappedFile file;
  std::string error;
  if (!file.open(path.c_str(), error)) {
    check.problems.push_back(std::move(error));
    return check;
  }
  const macho::ReadResult result = macho::readImage(file.bytes(), architecture.value_or(""));
  if (!result.image) {
    check.problems.push_back(result.error);
    return check;
  }
  checkImage(*result.image, check);
  // Asked after checkImage, since the file can lose bytes at any time while its pages are being
  // hashed. The whole result is then dropped, findings that looked good included.
  if (file.shrank()) {
    // What was read after the file lost bytes was zeros, not the file's.
    check = CodeSignatureCheck();
    check.problems.push_back("changed size while it was being read");
    return check;
  }
  // Set last, so it is true only when the image was read and the file kept its size throughout.
  check.read = true;
  return check;
}

}  // namespace obrelle
