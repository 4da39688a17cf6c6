// The reader of code signatures and the --signature listing: on signatures written by our
// own builder (every field known), on what lld-19 writes when it signs a file itself, and
// on signatures broken one field at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "otool/listing/Listings.h"
#include "otool/macho/CodeSignature.h"
#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"
#include "support/SignatureBytes.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;
using macho::CodeSignature;

// The Mach-O CPU type for arm64: the 64-bit ABI bit 0x01000000 combined with ARM's number 12.
constexpr std::uint32_t kArm64CpuType = 0x0100000c;
// The entitlements blob holds this text after its 8-byte header, so the listing test works out
// blob lengths and offsets from its size, and the key order here is the order the listing must
// print.
const std::string kEntitlements =
    entitlementsXml({"com.apple.security.get-task-allow", "com.apple.security.cs.disable-library-validation"});

// The signature most tests start from. Hash types 1 and 2 are SHA-1 and SHA-256, and each gets a
// code directory: the first becomes the primary, the second the alternate. A test that wants a
// single directory overwrites hashTypes, which also moves every blob behind it. Flag 0x10000 is
// listed as "runtime".
SignatureRecipe teamSigning() {
  SignatureRecipe signing;
  signing.hashTypes = {1, 2};
  signing.flags = 0x10000;
  signing.identifier = "com.example.tool";
  signing.team = "ABCDE12345";
  signing.entitlements = kEntitlements;
  signing.requirements = true;
  return signing;
}

// A small arm64 executable whose LC_CODE_SIGNATURE holds signature; its first 100 bytes
// are what the signature's code limit covers.
Bytes signedImage(const Bytes& signature) {
  // The last constructor argument, 2, is the Mach-O file type for an executable, and 0x1d is
  // LC_CODE_SIGNATURE. Its two words are the data's offset and size; the offset is given as 0 here
  // because it is known only once the data has its place in the file.
  return MachOBytes(true, false, kArm64CpuType, 0, 2)
      .commandWithData(0x1d, {0, static_cast<std::uint32_t>(signature.size())}, {{0, signature}})
      .bytes();
}

// An unreadable image and an image without a signature both give nullopt, so callers assert on the
// result before using it. The signature's spans point into file, so the caller must keep those
// bytes in a variable that outlives the result.
std::optional<CodeSignature> signatureOf(const Bytes& file) {
  const macho::ReadResult result = macho::readImage(file);
  if (!result.image) return std::nullopt;
  return macho::readCodeSignature(*result.image);
}

// The builder hashes these bytes, not the image the signature is put into. The image starts with a
// Mach-O header instead of 0x5a, and the reader still reports no problem: it checks the
// signature's structure and does not compare the hashes with the file.
const Bytes kCode(100, 0x5a);

TEST(CodeSignatureReader, ReadsEveryFieldOfABuiltSignature) {
  const BuiltSignature built = signatureBytes(teamSigning(), kCode);
  const Bytes file = signedImage(built.bytes);  // the signature's spans point into it
  const auto signature = signatureOf(file);
  ASSERT_TRUE(signature);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty vector.
  EXPECT_TRUE(signature->problems.empty()) << signature->problems.front();
  // Two code directories, requirements, entitlements and the CMS blob. With a single hash type the
  // count is 4, as in the listing test.
  EXPECT_EQ(signature->count, 5u);
  ASSERT_EQ(signature->codeDirectories.size(), 2u);
  for (const macho::CodeDirectory& directory : signature->codeDirectories) {
    SCOPED_TRACE(directory.slotType);
    EXPECT_EQ(directory.version, 0x20400u);
    EXPECT_EQ(directory.flags, 0x10000u);
    EXPECT_EQ(directory.identifier, "com.example.tool");
    EXPECT_EQ(directory.teamIdentifier, "ABCDE12345");
    // Special slots are numbered without gaps up to the highest one used. Entitlements sit in slot
    // 5, so there are five.
    EXPECT_EQ(directory.nSpecialSlots, 5u);
    EXPECT_EQ(directory.nCodeSlots, 1u);
    EXPECT_EQ(directory.codeLimit, 100u);
    EXPECT_EQ(directory.pageSize(), 4096u);
    ASSERT_TRUE(directory.execSegment);
  }
  const macho::CodeDirectory& primary = signature->codeDirectories[0];
  const macho::CodeDirectory& alternate = signature->codeDirectories[1];
  EXPECT_EQ(primary.slotType, 0u);
  EXPECT_EQ(primary.hashType, 1);
  EXPECT_EQ(primary.hashSize, 20);
  // Slot type 0 is the primary directory; alternates start at 0x1000.
  EXPECT_EQ(alternate.slotType, 0x1000u);
  EXPECT_EQ(alternate.hashType, 2);
  // The last page is hashed at its real length without padding, so the only page hash here covers
  // exactly 100 bytes.
  const Bytes pageHash = sha256(kCode);
  EXPECT_EQ(Bytes(alternate.codeHashes[0].begin(), alternate.codeHashes[0].end()), pageHash);
  // Slot -5 holds the hash of the whole entitlements blob, its header included.
  const macho::SignatureBlob* entitlements = signature->blob(5);
  ASSERT_NE(entitlements, nullptr);
  const auto slot = alternate.specialHash(5);
  ASSERT_TRUE(slot);
  EXPECT_EQ(Bytes(slot->begin(), slot->end()), sha256(entitlements->bytes));
  EXPECT_EQ(std::string(entitlements->payload().begin(), entitlements->payload().end()), kEntitlements);
  // Slot 2 is the requirements blob, 0x10000 the CMS signature and 7 the DER entitlements, which
  // this recipe does not write. A slot missing from the index gives a null pointer.
  EXPECT_NE(signature->blob(2), nullptr);
  EXPECT_NE(signature->blob(0x10000), nullptr);
  EXPECT_EQ(signature->blob(7), nullptr);
}

// A missing command gives nullopt, while a command that leads to bad data gives a signature with
// problems. Callers rely on this to tell an unsigned file from a broken one.
TEST(CodeSignatureReader, NoCommandIsNoSignature) {
  const Bytes file = MachOBytes(true, false, kArm64CpuType, 0, 2).bytes();
  const macho::ReadResult result = macho::readImage(file);
  ASSERT_TRUE(result.image);
  EXPECT_FALSE(macho::readCodeSignature(*result.image));
}

// If the image can't be read, its error is returned as the text, so a comparison with the expected
// listing fails and shows the reason. Faults in the signature go to problems, not to the text.
std::string listing(const Bytes& file, std::vector<std::string>& problems) {
  const macho::ReadResult result = macho::readImage(file);
  if (!result.image) return result.error;
  listing::TextBuffer out;
  listing::printCodeSignature(*result.image, out, problems);
  return out.text();
}

TEST(SignatureListing, ListsABuiltSignature) {
  SignatureRecipe signing = teamSigning();
  // One directory makes four blobs, which fixes the offsets below: a 12-byte header and four
  // 8-byte index entries end at 44. The directory takes 308 bytes: 88 of header, 17 and 11 for the
  // two names with their terminators, and 6 hashes of 32. Requirements therefore start at 352 and
  // entitlements at 364.
  signing.hashTypes = {2};
  const Bytes signature = signatureBytes(signing, kCode).bytes;
  const Bytes file = signedImage(signature);
  std::vector<std::string> problems;
  const std::string text = listing(file, problems);
  // The signature is the last thing in the file, so its offset follows from the two sizes.
  const std::string offset = std::to_string(file.size() - signature.size());
  EXPECT_EQ(text,
            "architecture arm64\n"
            "signature offset " +
                offset + " size " + std::to_string(signature.size()) +
                "\n"
                "super blob magic 0xfade0cc0 length " +
                std::to_string(signature.size()) +
                " count 4\n"
                "blob 0 code directory offset 44 magic 0xfade0c02 length 308\n"
                "blob 1 requirements offset 352 magic 0xfade0c01 length 12\n"
                "blob 2 entitlements offset 364 magic 0xfade7171 length " +
                std::to_string(kEntitlements.size() + 8) + "\nblob 3 CMS signature offset " +
                std::to_string(364 + kEntitlements.size() + 8) +
                " magic 0xfade0b01 length 8\n"
                "code directory primary\n"
                "  version 0x20400\n"
                "  flags 0x10000 runtime\n"
                "  hashes SHA-256 size 32 code slots 1 special slots 5\n"
                "  page size 4096 code limit 100\n"
                "  identifier com.example.tool\n"
                "  team ABCDE12345\n"
                "  exec segment base 0 limit 0 flags 0x0\n"
                "requirements present\n"
                "entitlements present\n"
                "entitlement com.apple.security.get-task-allow\n"
                "entitlement com.apple.security.cs.disable-library-validation\n"
                "DER entitlements absent\n"
                "CMS signature present size 0\n");
  EXPECT_TRUE(problems.empty());
}

// Big-endian words written over a built signature, one field broken at a time.
void setBig32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  // The shifts run 24, 16, 8, 0, so 0xfade0c00 is written as fa de 0c 00. A position outside the
  // buffer throws instead of writing past it.
  for (int i = 0; i < 4; ++i)
    bytes.at(at + static_cast<std::size_t>(i)) = static_cast<unsigned char>(value >> (24 - 8 * i));
}

struct Breakage {
  const char* name;
  // Receives the signature's bytes and the offset of its first code directory within them.
  // Breakages of the super blob or its index ignore the offset.
  std::function<void(Bytes&, std::size_t directory)> breakIt;
  // A fragment that must occur somewhere in the reported problems, not a whole message.
  std::string problem;
};

TEST(CodeSignatureReader, NamesEachBrokenFieldAndKeepsGoing) {
  // In the super blob, word 0 is the magic, 4 the length, 8 the count and 16 the first index
  // entry's offset; positions after d are fields of the code directory. Some values would slip
  // through 32-bit arithmetic: a count of 0x40000000 times 8 bytes per entry is 0x200000000, which
  // wraps to 0, and so do 0x10000000 special slots of 32 bytes.
  const std::vector<Breakage> cases = {
      {"super blob magic", [](Bytes& b, std::size_t) { setBig32(b, 0, 0xfade0c00); },
       "code signature: magic 0xfade0c00 is not 0xfade0cc0"},
      {"super blob length", [](Bytes& b, std::size_t) { setBig32(b, 4, 0x7fffffff); },
       "code signature: length 2147483647 does not fit the data"},
      {"count past the end", [](Bytes& b, std::size_t) { setBig32(b, 8, 0x40000000); },
       "code signature: count 1073741824 runs past the end of the super blob (room for"},
      {"blob outside", [](Bytes& b, std::size_t) { setBig32(b, 16, 0xfffffff0); },
       "code signature: index entry 0 (code directory): the blob at offset 4294967280 does not lie inside"},
      {"blob of the wrong magic", [](Bytes& b, std::size_t d) { setBig32(b, d, 0xfade7171); },
       "code signature: index entry 0 (code directory): magic 0xfade7171 is not 0xfade0c02"},
      {"hashes outside", [](Bytes& b, std::size_t d) { setBig32(b, d + 16, 0xffffff00); },
       "code signature: index entry 0 (code directory): hashes (hashOffset 4294967040, 5 special and 7 code "
       "slots of 32 bytes) do not lie inside the blob"},
      {"code slots past the end", [](Bytes& b, std::size_t d) { setBig32(b, d + 28, 0xffffffff); },
       "hashes (hashOffset"},
      {"special slots past the start", [](Bytes& b, std::size_t d) { setBig32(b, d + 24, 0x10000000); },
       "268435456 special and 7 code slots"},
      {"identifier outside", [](Bytes& b, std::size_t d) { setBig32(b, d + 20, 0x10000); },
       "identOffset 65536 does not lead to a name inside the blob"},
      {"huge page size", [](Bytes& b, std::size_t d) { b.at(d + 39) = 255; }, "pageSize 2^255 is larger than any page"},
      {"page size 0 with many slots", [](Bytes& b, std::size_t d) { b.at(d + 39) = 0; },
       "nCodeSlots 7 does not match codeLimit 100: pages of 100 bytes make 1"},
      {"code limit past the file", [](Bytes& b, std::size_t d) { setBig32(b, d + 32, 0x7fffffff); },
       "codeLimit 2147483647 lies past the end of the image"},
      {"hash size 0", [](Bytes& b, std::size_t d) { b.at(d + 36) = 0; }, "hashSize 0 does not fit hash type SHA-256"},
      {"too short for its version", [](Bytes& b, std::size_t d) { setBig32(b, d + 4, 60); },
       "is too small for version 0x20400"},
  };
  SignatureRecipe signing = teamSigning();
  signing.hashTypes = {2};
  // With 4096-byte pages there would be one code slot, the same number page size 0 gives, and that
  // case would find no mismatch.
  signing.pageSizeLog2 = 4;  // 100 bytes are 7 pages of 16: page size 0 makes that one
  for (const Breakage& breakage : cases) {
    SCOPED_TRACE(breakage.name);
    // Built afresh for each case, so that one breakage does not carry over into the next.
    BuiltSignature built = signatureBytes(signing, kCode);
    breakage.breakIt(built.bytes, built.codeDirectoryOffsets[0]);
    const Bytes file = signedImage(built.bytes);
    const auto signature = signatureOf(file);
    // Even a wrong super blob magic must yield a signature object, because the problems are
    // carried in it.
    ASSERT_TRUE(signature);
    std::string all;
    for (const std::string& problem : signature->problems) all += problem + "\n";
    EXPECT_NE(all.find(breakage.problem), std::string::npos) << all;
    // The listing must hand the reader's faults on to its caller; its text does not matter here.
    std::vector<std::string> problems;
    (void)listing(file, problems);
    EXPECT_FALSE(problems.empty());
  }
}

TEST(CodeSignatureReader, DataOutsideTheFileIsAProblem) {
  // The command claims 256 bytes at offset 65536, but no data is added to the file.
  const Bytes file = MachOBytes(true, false, kArm64CpuType, 0, 2).command(0x1d, {0x10000, 0x100}).bytes();
  const auto signature = signatureOf(file);
  ASSERT_TRUE(signature);
  // Exactly one problem: once the data is known to be out of reach, no follow-on faults may be
  // reported.
  ASSERT_EQ(signature->problems.size(), 1u);
  EXPECT_NE(signature->problems[0].find("the signature (offset 65536 size 256) runs past the end of the file"),
            std::string::npos);
}

TEST(EntitlementKeys, TakesTheTopDictionarysKeysOnly) {
  struct Case {
    std::string xml;
    // No value means the text could not be read as a property list; an empty list means a readable
    // dictionary without keys.
    std::optional<std::vector<std::string>> keys;
  };
  // In the second case "inner" belongs to the nested dictionary and is left out, "c" after it is
  // still found, and the escaped ampersand comes back as a plain one. Text that breaks off gives
  // no value, even when a complete key came before the break.
  const std::vector<Case> cases = {
      {kEntitlements, std::vector<std::string>{"com.apple.security.get-task-allow",
                                               "com.apple.security.cs.disable-library-validation"}},
      {"<plist><dict><key>a&amp;b</key><dict><key>inner</key><true/></dict><key>c</key><dict/></dict></plist>",
       std::vector<std::string>{"a&b", "c"}},
      {"<plist><dict/></plist>", std::vector<std::string>{}},
      {"<plist><dict><key>open", std::nullopt},
      {"<plist><dict><key>a</key>", std::nullopt},
      {"no markup at all", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const Bytes bytes(c.xml.begin(), c.xml.end());
    EXPECT_EQ(macho::entitlementKeys(bytes), c.keys);
  }
}

// The program itself: --signature lists, and a broken signature is named on stderr with
// status 1.
TEST(SignatureListing, TheProgramListsAndNamesFaults) {
  const fs::path dir = scratchDirectory("SignatureProgram");
  SignatureRecipe signing = teamSigning();
  BuiltSignature built = signatureBytes(signing, kCode);
  writeBytes(dir / "sound", signedImage(built.bytes));
  // The field is a power of two, so 200 stands for 2^200. The sound file has to be written first,
  // since this changes the same buffer.
  built.bytes[built.codeDirectoryOffsets[0] + 39] = 200;  // pageSize
  writeBytes(dir / "broken", signedImage(built.bytes));

  const CommandResult sound = runCommand({OBRELLE_OTOOL_PATH, "--signature", (dir / "sound").string()});
  EXPECT_EQ(sound.status, 0) << sound.output;
  // The newlines on both sides make this match a whole line of the listing.
  EXPECT_NE(sound.output.find("\ncode directory alternate 0\n"), std::string::npos) << sound.output;
  const CommandResult broken = runCommand({OBRELLE_OTOOL_PATH, "--signature", (dir / "broken").string()});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(
      broken.output.find("obrelle-otool: " + (dir / "broken").string() +
                         ": code signature: index entry 0 (code directory): pageSize 2^200 is larger than any page"),
      std::string::npos)
      << broken.output;
  // The file is the sound one, so status 2 comes from combining the two options and stays distinct
  // from the 1 of a broken signature.
  const CommandResult twoOptions =
      runCommand({OBRELLE_OTOOL_PATH, "--signature", "--symbols", (dir / "sound").string()});
  EXPECT_EQ(twoOptions.status, 2);
}

// What lld-19 writes when it signs the file itself: ad hoc and linker-signed, one SHA-256
// directory of 4096-byte pages named after the output, whose hashes are those of the pages.
TEST(CodeSignatureReader, ReadsWhatLld19Signs) {
  FixtureRecipe recipe;
  recipe.name = "signed_by_linker";
  recipe.source = "int main(void) { return 0; }\n";
  recipe.target = kArm64;
  recipe.linkerDirectory = lld19Directory();
  recipe.libraries = {obrelle::testing::stubLibSystem(kArm64)};
  const Bytes file = readBytes(buildFixture(recipe));
  const auto signature = signatureOf(file);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(signature->problems.empty());
  ASSERT_EQ(signature->codeDirectories.size(), 1u);
  const macho::CodeDirectory& directory = signature->codeDirectories[0];
  // 0x2 is ad hoc and 0x20000 linker-signed.
  EXPECT_EQ(directory.flags, 0x20002u);
  EXPECT_EQ(macho::codeDirectoryFlagNames(directory.flags), (std::vector<std::string>{"adhoc", "linker-signed"}));
  EXPECT_EQ(directory.identifier, "signed_by_linker");
  EXPECT_FALSE(directory.teamIdentifier);
  EXPECT_EQ(directory.hashType, 2);
  // The code limit is where the signature starts, so the hashes cover everything in front of it.
  EXPECT_EQ(directory.codeLimit, signature->dataOffset);
  // Rounds up, so a partial last page counts: a limit of 10000 makes 3 pages. This has to stop the
  // test on failure, because with too many hashes codeLimit - begin in the loop would wrap below
  // zero and the span would leave the file.
  ASSERT_EQ(directory.codeHashes.size(), (directory.codeLimit + 4095) / 4096);
  for (std::size_t page = 0; page < directory.codeHashes.size(); ++page) {
    SCOPED_TRACE(page);
    const std::size_t begin = page * 4096;
    // The last page is cut at the code limit: with a limit of 10000, page 2 starts at 8192 and has
    // 1808 bytes.
    const std::span<const unsigned char> bytes(file.data() + begin,
                                               std::min<std::size_t>(4096, directory.codeLimit - begin));
    EXPECT_EQ(Bytes(directory.codeHashes[page].begin(), directory.codeHashes[page].end()), sha256(bytes));
  }
}

}  // namespace
}  // namespace obrelle::testing
