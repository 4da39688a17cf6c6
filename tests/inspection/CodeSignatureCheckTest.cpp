// The check of a file's code signature: what lld-19 signs, the same file with a byte of its
// code changed, a file linked unsigned, and files signed anew by our builder with a team,
// entitlements, alternate directories and an Info.plist, then changed here and there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "inspection/CodeSignatureCheck.h"
#include "otool/macho/MachOReader.h"
#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"
#include "support/SignatureBytes.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;

// The tests link a small arm64 program, change or sign its bytes anew in memory, store the result
// in a scratch directory and hand the path to checkCodeSignature, whose answer they compare field
// by field. linkedByLld19 supplies the starting file, textSectionOffset and find pick the byte to
// change, written stores the copy, and teamSigning is the recipe the signing tests start from. A
// byte is changed only after linking or signing, so the stored hashes still describe the old
// content and the check has a difference to find.
fs::path linkedByLld19(const std::string& name, std::vector<std::string> extraArgs = {}) {
  FixtureRecipe recipe;
  recipe.name = name;
  // Enough code for several pages, so that one changed byte changes one page of many.
  recipe.source =
      "static volatile int table[6000] = {1};\n"
      "int main(void) { return table[0]; }\n";
  recipe.target = kArm64;
  recipe.linkerDirectory = lld19Directory();
  recipe.extraArgs = std::move(extraArgs);
  recipe.libraries = {obrelle::testing::stubLibSystem(kArm64)};
  return buildFixture(recipe);
}

// Where the bytes of section __TEXT,__text begin in the file.
std::uint64_t textSectionOffset(const Bytes& file) {
  const macho::ReadResult result = macho::readImage(file);
  for (const macho::LoadCommandRecord& record : result.image->commands) {
    const auto segment = record.as<macho::SegmentCommand64>();
    // The command number is tested as well as the typed view, so that sections are looked for only
    // behind a real segment command.
    if (record.cmd != macho::kLcSegment64 || !segment) continue;
    for (std::uint32_t i = 0; i < segment->nsects; ++i) {
      // The section records follow the segment command without a gap. In 64-bit Mach-O that is 72
      // + 80 * i bytes into the command, so the second record starts at 152.
      const auto section =
          record.bytes.read<macho::Section64>(sizeof(macho::SegmentCommand64) + i * sizeof(macho::Section64));
      // A Mach-O section name fills a fixed field of 16 bytes and has no closing zero when it uses
      // them all, hence fixedName. The offset counts from the start of the file and can index its
      // bytes directly.
      if (section && macho::fixedName(section->sectname) == "__text") return section->offset;
    }
  }
  // Zero would point at the file's header, so a missing section is raised and not returned as an
  // offset.
  throw std::runtime_error("no __text section");
}

// A test that stores several files passes the same testName each time and checks each file before
// it stores the next, so no check relies on an earlier file still being there.
fs::path written(const std::string& testName, const std::string& name, const Bytes& bytes) {
  const fs::path path = scratchDirectory(testName) / name;
  writeBytes(path, bytes);
  return path;
}

TEST(CodeSignatureCheck, WhatLld19SignsIsLinkerSignedAndUnchanged) {
  const CodeSignatureCheck check = checkCodeSignature(linkedByLld19("linker_signed").string(), std::nullopt);
  EXPECT_TRUE(check.read);
  EXPECT_TRUE(check.present);
  EXPECT_EQ(check.kind, SignatureKind::LinkerSigned);
  EXPECT_EQ(check.identifier, "linker_signed");
  EXPECT_EQ(check.team, "");
  // The ad-hoc bit 0x2 and the linker-signed bit 0x20000 together, named below from the lower bit
  // up.
  EXPECT_EQ(check.flags, 0x20002u);
  EXPECT_EQ(check.flagNames, (std::vector<std::string>{"adhoc", "linker-signed"}));
  ASSERT_EQ(check.codeDirectories.size(), 1u);
  EXPECT_EQ(check.codeDirectories[0].hashTypeName, "SHA-256");
  EXPECT_TRUE(check.verified);
  // The table alone takes 6000 * 4 = 24000 bytes, which is more than five pages of 4096 before
  // header and code are counted.
  EXPECT_GT(check.codePages, 5u);
  EXPECT_EQ(check.pagesDiffering, 0u);
  // The linker stores neither entitlements nor requirements, so there is no match to report, and
  // that must not count as a change: changed stays false below.
  EXPECT_FALSE(check.entitlementsMatch);
  EXPECT_FALSE(check.requirementsMatch);
  EXPECT_FALSE(check.hasCmsSignature);
  EXPECT_FALSE(check.changed);
  EXPECT_TRUE(check.problems.empty());
}

TEST(CodeSignatureCheck, AChangedByteOfCodeChangesOnePage) {
  Bytes file = readBytes(linkedByLld19("linker_signed"));
  const std::uint64_t at = textSectionOffset(file);
  ASSERT_GT(at, 32u);  // after the header
  // XOR with 0xff flips all eight bits, so the byte differs whatever it was before: 0x00 becomes
  // 0xff.
  file[at] ^= 0xff;
  const CodeSignatureCheck check = checkCodeSignature(written("ChangedByte", "changed", file).string(), std::nullopt);
  // verified says that the hashes could be compared, not that they agreed, so it holds here
  // together with changed.
  EXPECT_TRUE(check.verified);
  EXPECT_EQ(check.pagesDiffering, 1u);
  EXPECT_EQ(check.codeDirectories[0].pagesDiffering, 1u);
  EXPECT_EQ(check.codePages, check.codeDirectories[0].pages);
  EXPECT_TRUE(check.changed);
  EXPECT_EQ(check.kind, SignatureKind::LinkerSigned);
}

// lld signs arm64 output by itself, so the option is needed to get a file without a signature.
// Such a file still reads well, and with no hashes to differ from it is not reported as changed.
TEST(CodeSignatureCheck, LinkedWithoutASignatureIsUnsigned) {
  const CodeSignatureCheck check =
      checkCodeSignature(linkedByLld19("unsigned", {"-Wl,-no_adhoc_codesign"}).string(), std::nullopt);
  EXPECT_TRUE(check.read);
  EXPECT_FALSE(check.present);
  EXPECT_EQ(check.kind, SignatureKind::Unsigned);
  EXPECT_TRUE(check.codeDirectories.empty());
  EXPECT_FALSE(check.changed);
}

// A later test finds the text get-task-allow in the signed file and alters it there, so that key
// has to stay in this list.
const std::string kEntitlements =
    entitlementsXml({"com.apple.security.get-task-allow", "com.apple.security.cs.disable-library-validation"});

// Each caller gets its own copy to extend. Requirements and an Info.plist are left unset, and the
// tests that need their slots add them.
SignatureRecipe teamSigning() {
  SignatureRecipe signing;
  // Hash type 2 is SHA-256. One entry gives one code directory, two entries give a primary and an
  // alternate.
  signing.hashTypes = {2};
  signing.flags = 0x10000;
  signing.identifier = "com.example.tool";
  signing.team = "ABCDE12345";
  signing.entitlements = kEntitlements;
  return signing;
}

TEST(CodeSignatureCheck, ATeamSignatureWithEntitlements) {
  const Bytes file = resigned(readBytes(linkedByLld19("linker_signed")), teamSigning());
  const CodeSignatureCheck check = checkCodeSignature(written("TeamSigned", "team", file).string(), std::nullopt);
  EXPECT_TRUE(check.read);
  // Team is reported although the CMS blob turns out to hold no bytes, so the kind is no proof of
  // who signed.
  EXPECT_EQ(check.kind, SignatureKind::Team);
  EXPECT_EQ(check.identifier, "com.example.tool");
  EXPECT_EQ(check.team, "ABCDE12345");
  EXPECT_EQ(check.flagNames, std::vector<std::string>{"runtime"});
  // The recipe names get-task-allow first; the keys are expected in alphabetical order, "cs"
  // before "get".
  EXPECT_EQ(check.entitlementKeys, (std::vector<std::string>{"com.apple.security.cs.disable-library-validation",
                                                             "com.apple.security.get-task-allow"}));
  EXPECT_TRUE(check.hasEntitlements);
  EXPECT_EQ(check.entitlementsMatch, true);
  EXPECT_FALSE(check.requirementsMatch);
  EXPECT_TRUE(check.hasCmsSignature);
  EXPECT_EQ(check.cmsSize, 0u);
  EXPECT_TRUE(check.verified);
  EXPECT_EQ(check.pagesDiffering, 0u);
  EXPECT_FALSE(check.changed);
  // The message is evaluated only when the expectation fails, that is when there is a problem, so
  // front() is never called on an empty list.
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
}

// The bytes of text inside file: where a test changes a blob of the signature.
std::size_t find(const Bytes& file, const std::string& text) {
  // Bytes holds unsigned values. Where char is signed, '\xfa' is -6 and would never equal the
  // stored 250, so the text is converted before the search.
  const Bytes wanted(text.begin(), text.end());
  const auto at = std::search(file.begin(), file.end(), wanted.begin(), wanted.end());
  // Without the throw a missing text would give the index one past the end, and callers write to
  // the index they get.
  if (at == file.end()) throw std::runtime_error("no such bytes in the file");
  return static_cast<std::size_t>(at - file.begin());
}

TEST(CodeSignatureCheck, ChangedEntitlementsOrRequirementsDifferFromTheirSlots) {
  SignatureRecipe signing = teamSigning();
  signing.hashTypes = {1, 2};  // SHA-1 primary, SHA-256 alternate: both are checked
  signing.requirements = true;
  const Bytes signedFile = resigned(readBytes(linkedByLld19("linker_signed")), signing);
  const CodeSignatureCheck intact = checkCodeSignature(written("Blobs", "intact", signedFile).string(), std::nullopt);
  ASSERT_EQ(intact.codeDirectories.size(), 2u);
  EXPECT_TRUE(intact.codeDirectories[0].checked);
  EXPECT_TRUE(intact.codeDirectories[1].checked);
  EXPECT_EQ(intact.entitlementsMatch, true);
  EXPECT_EQ(intact.requirementsMatch, true);
  EXPECT_FALSE(intact.changed);

  Bytes entitlementsChanged = signedFile;
  // One letter takes the place of another, so every length and offset in the signature still holds
  // and only the hash of the entitlements is off.
  entitlementsChanged[find(entitlementsChanged, "get-task-allow")] = 'G';
  const CodeSignatureCheck changed =
      checkCodeSignature(written("Blobs", "entitlements", entitlementsChanged).string(), std::nullopt);
  EXPECT_EQ(changed.entitlementsMatch, false);
  EXPECT_EQ(changed.requirementsMatch, true);
  // The signature lies behind the code that the page hashes cover, so a change inside it leaves
  // all pages equal.
  EXPECT_EQ(changed.pagesDiffering, 0u);
  EXPECT_TRUE(changed.changed);

  Bytes requirementsChanged = signedFile;
  // An empty requirement set: four bytes of magic, the big-endian length 12 and a count of 0. It
  // is written as a list of characters because a plain literal would end at its first zero.
  const std::string requirements = {'\xfa', '\xde', '\x0c', '\x01', 0, 0, 0, 12, 0, 0, 0, 0};
  // Index 11 is the last byte of the count, which goes from 0 to 1. The magic and the length stay,
  // so the blob is still found and only its hash differs.
  requirementsChanged[find(requirementsChanged, requirements) + 11] = 1;
  const CodeSignatureCheck changedRequirements =
      checkCodeSignature(written("Blobs", "requirements", requirementsChanged).string(), std::nullopt);
  EXPECT_EQ(changedRequirements.requirementsMatch, false);
  EXPECT_TRUE(changedRequirements.changed);
}

TEST(CodeSignatureCheck, InfoPlistSlotAgainstGivenBytesAndFiles) {
  const std::string plist =
      "<plist><dict><key>CFBundleIdentifier</key><string>com.example.tool</string></dict></plist>";
  SignatureRecipe signing = teamSigning();
  signing.infoPlist = Bytes(plist.begin(), plist.end());
  const Bytes file = resigned(readBytes(linkedByLld19("linker_signed")), signing);
  const fs::path dir = scratchDirectory("InfoPlistSlot");
  writeBytes(dir / "tool", file);
  writeBytes(dir / "Info.plist", *signing.infoPlist);
  // The same text without its last character, so the smallest loss must already show.
  writeBytes(dir / "Other.plist", Bytes(plist.begin(), plist.end() - 1));
  const CodeSignatureCheck check = checkCodeSignature((dir / "tool").string(), std::nullopt);
  const Bytes& same = *signing.infoPlist;

  // The span hands over the bytes themselves, while a string is taken as the path of a file to
  // read.
  EXPECT_EQ(matchSignedFile(check, SignedFile::InfoPlist, std::span<const unsigned char>(same)), SlotMatch::Matches);
  EXPECT_EQ(matchSignedFile(check, SignedFile::InfoPlist, (dir / "Info.plist").string()), SlotMatch::Matches);
  EXPECT_EQ(matchSignedFile(check, SignedFile::InfoPlist, (dir / "Other.plist").string()), SlotMatch::Differs);
  // The signature has a hash for this slot, so a file that is missing differs from it. NoHash
  // below is the other case: the file exists, but the signature has nothing to compare it with.
  EXPECT_EQ(matchSignedFile(check, SignedFile::InfoPlist, (dir / "missing.plist").string()), SlotMatch::Differs);
  EXPECT_EQ(matchSignedFile(check, SignedFile::CodeResources, (dir / "Info.plist").string()), SlotMatch::NoHash);
}

TEST(CodeSignatureCheck, UnreadableFilesAndBrokenSignaturesAreProblems) {
  const CodeSignatureCheck missing = checkCodeSignature("/nonexistent/file", std::nullopt);
  EXPECT_FALSE(missing.read);
  EXPECT_FALSE(missing.problems.empty());

  // A signature whose only code directory has hashes outside it cannot be verified.
  Bytes file = resigned(readBytes(linkedByLld19("linker_signed")), teamSigning());
  const std::size_t directory = find(file, std::string{'\xfa', '\xde', '\x0c', '\x02'});
  // hashOffset is a big-endian 32-bit number at byte 16 of the directory. With 0x7f on top it is
  // at least 0x7f000000, over two thousand million, far past the end of the blob.
  file[directory + 16] = 0x7f;  // hashOffset
  const CodeSignatureCheck broken = checkCodeSignature(written("Broken", "broken", file).string(), std::nullopt);
  EXPECT_TRUE(broken.read);
  // A broken signature is still present: it must not pass for an unsigned file.
  EXPECT_TRUE(broken.present);
  EXPECT_FALSE(broken.verified);
  EXPECT_FALSE(broken.problems.empty());
}

}  // namespace
}  // namespace obrelle::testing
