// Who signed: files signed anew with CMS signatures of the tests' own authorities (made by
// the openssl command line), read back through the signature check; malformed blobs; and the
// root certificate the project carries, against its pin.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspection/CodeSignatureCheck.h"
#include "inspection/CodeSignatureSigner.h"
#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"
#include "support/SignatureBytes.h"
#include "support/TestSigning.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;

// One program is linked once, and each case signs a copy of it anew with certificates chosen by
// its SignerOptions. signerOf takes a case the whole way: recipe, CMS blob over the code
// directory, file on disk, checkCodeSignature, and the signer found in its answer. The malformed
// blobs go straight to readCodeSignatureSigner without a file. Both ways call trustTestRoot first,
// because the test chains can only verify once their root is accepted. The last test uses neither
// and compares the carried certificate with its pin.
const Bytes& plainFile() {
  static const Bytes file = [] {
    FixtureRecipe recipe;
    recipe.name = "signer_plain";
    recipe.source = "int main(void) { return 0; }\n";
    recipe.target = kArm64;
    recipe.linkerDirectory = lld19Directory();
    recipe.libraries = {stubLibSystem(kArm64)};
    return readBytes(buildFixture(recipe));
  }();
  return file;
}

// The initialiser of a static local runs once, so the root is handed over a single time however
// many cases ask for it. Nothing here takes it back, so it holds for the rest of the process.
void trustTestRoot() {
  static const bool trusted = [] {
    obrelle::testing::trustRootForTesting(testRootPem());
    return true;
  }();
  (void)trusted;
}

CodeSignatureSigner signerOf(const std::string& name, const SignerOptions& options, bool signOtherContent = false) {
  trustTestRoot();
  SignatureRecipe signing;
  signing.flags = 0x10000;
  signing.identifier = "com.example.signed";
  signing.team = options.team;
  // The lambda is given the code directory that the CMS signature has to cover. It refers to this
  // function's arguments, so the recipe must not outlive the call.
  signing.signCms = [&](std::span<const unsigned char> directory) {
    Bytes content(directory.begin(), directory.end());
    // Flipping the lowest bit of the last byte gives a sound signature over content that is not in
    // the file: the certificates stay good and only the signature fails against the directory.
    if (signOtherContent) content.back() ^= 1;
    return testCmsSignature(options, content);
  };
  const fs::path path = scratchDirectory("Signer" + name) / name;
  writeBytes(path, resigned(plainFile(), signing));
  const CodeSignatureCheck check = checkCodeSignature(path.string(), std::nullopt);
  EXPECT_TRUE(check.read) << name;
  EXPECT_TRUE(check.signer.has_value()) << name;
  // A missing signer has already failed the expectation above. The empty one lets the caller's
  // comparisons go on without reading an optional that has no value.
  return check.signer.value_or(CodeSignatureSigner{});
}

TEST(CodeSignatureSigner, ADeveloperIdSignatureWithATimestamp) {
  const CodeSignatureSigner signer = signerOf("developer_id", {});
  EXPECT_EQ(signer.problem, "");
  EXPECT_EQ(signer.authority, "Developer ID Application: Test Team (TESTTEAM01)");
  EXPECT_EQ(signer.team, "TESTTEAM01");
  EXPECT_TRUE(signer.signatureVerified);
  EXPECT_TRUE(signer.chainVerified) << signer.chainProblem;
  EXPECT_EQ(signer.chain, (std::vector<std::string>{"Developer ID Application: Test Team (TESTTEAM01)",
                                                    "Developer ID Certification Authority", "Obrelle Test Root CA"}));
  EXPECT_TRUE(signer.developerIdLeaf);
  EXPECT_TRUE(signer.developerIdIssuer);
  EXPECT_FALSE(signer.selfSigned);
  ASSERT_TRUE(signer.timestamp.has_value()) << signer.timestampProblem;
  ASSERT_TRUE(signer.signingTime.has_value());
  // The times depend on when the test runs, so only the form is checked, by its 20 characters, and
  // then the year against the signing time.
  EXPECT_EQ(signer.timestamp->size(), std::string("2024-05-01T12:00:00Z").size());
  EXPECT_EQ(signer.timestamp->substr(0, 4), signer.signingTime->substr(0, 4));
  EXPECT_TRUE(signer.isDeveloperIdApplication());
  // The leaf, the intermediate and the root, as the blob carries them.
  ASSERT_EQ(signer.certificates.size(), 3u);
  EXPECT_EQ(signer.certificates[0].organizationalUnit, "TESTTEAM01");
  // SHA-256 gives 32 bytes, printed as two digits each with a separator between them: 64 + 31 = 95
  // characters.
  EXPECT_EQ(signer.certificates[0].sha256.size(), 95u);
}

// What makes a signature something other than a Developer ID Application one, each alone.
TEST(CodeSignatureSigner, EachFaultOfASignerIsSeenAlone) {
  // The rows below are filled in by position, so the members must keep the order of the columns.
  // In self_signed the booleans read: no other content, chain not verified, leaf marked, issuer
  // not marked, signature verified, timestamped, claims a Developer ID.
  struct Case {
    std::string name;
    SignerOptions options;
    bool signOtherContent;
    bool chainVerified, leafMarker, issuerMarker, signatureVerified, timestamped, claimsDeveloperId;
    std::string timestampProblem;
  };
  // Default options give the complete signature of the test above, so each variable names just its
  // departure from that.
  SignerOptions noTimestamp, otherStamp, development, unmarkedLeaf, unmarkedIssuer, selfSigned, untrusted;
  noTimestamp.timestamp = false;
  otherStamp.timestampOfOtherBytes = true;
  development.commonName = "Apple Development: Test Person (TESTTEAM01)";
  development.leafMarker = false;
  unmarkedLeaf.leafMarker = false;
  unmarkedIssuer.issuerMarker = false;
  selfSigned.selfSigned = true;
  untrusted.trustedRoot = false;
  const std::vector<Case> cases = {
      {"no_timestamp", noTimestamp, false, true, true, true, true, false, true, ""},
      {"other_stamp", otherStamp, false, true, true, true, true, false, true,
       "the timestamp token stamps another signature"},
      {"development", development, false, true, false, true, true, true, false, ""},
      {"unmarked_leaf", unmarkedLeaf, false, true, false, true, true, true, true, ""},
      {"unmarked_issuer", unmarkedIssuer, false, true, true, false, true, true, true, ""},
      {"self_signed", selfSigned, false, false, true, false, true, true, true, ""},
      {"untrusted_root", untrusted, false, false, true, true, true, true, true, ""},
      {"other_content", {}, true, true, true, true, false, true, true, ""},
  };
  for (const Case& c : cases) {
    const CodeSignatureSigner signer = signerOf(c.name, c.options, c.signOtherContent);
    // problem is kept for blobs that cannot be read. All these can be, so their faults must show
    // in the other fields.
    EXPECT_EQ(signer.problem, "") << c.name;
    EXPECT_EQ(signer.chainVerified, c.chainVerified) << c.name << ": " << signer.chainProblem;
    EXPECT_EQ(signer.developerIdLeaf, c.leafMarker) << c.name;
    EXPECT_EQ(signer.developerIdIssuer, c.issuerMarker) << c.name;
    EXPECT_EQ(signer.signatureVerified, c.signatureVerified) << c.name;
    EXPECT_EQ(signer.timestamp.has_value(), c.timestamped) << c.name << ": " << signer.timestampProblem;
    // A missing timestamp leaves this text empty; only a token that is there and does not fit
    // gives a reason.
    EXPECT_EQ(signer.timestampProblem, c.timestampProblem) << c.name;
    // The claim does not depend on the marks or the chain: unmarked_leaf and self_signed still
    // make it. Only development, with another common name, does not.
    EXPECT_EQ(signer.claimsDeveloperId(), c.claimsDeveloperId) << c.name;
    // The timestamp is a fault of its own, not of the certificate.
    EXPECT_EQ(signer.isDeveloperIdApplication(),
              c.chainVerified && c.leafMarker && c.issuerMarker && c.signatureVerified)
        << c.name;
    EXPECT_EQ(signer.selfSigned, c.options.selfSigned) << c.name;
    // Only self_signed and untrusted_root come here. The message is the same for both, and
    // selfSigned tells them apart.
    if (!c.chainVerified) {
      EXPECT_EQ(signer.chainProblem, "it does not lead to Apple's root certificate") << c.name;
    }
  }
}

TEST(CodeSignatureSigner, AMalformedBlobIsAProblemNotACrash) {
  trustTestRoot();
  const Bytes content = {1, 2, 3};
  const Bytes good = testCmsSignature({}, content);
  // 0x30 opens a DER sequence. In the third blob 0x84 announces four length bytes, here the
  // largest value they can hold, with nothing behind them, so the reader must go by the bytes it
  // was given and not by the length it is told.
  std::vector<std::pair<std::string, Bytes>> blobs = {
      {"garbage", Bytes(64, 0xab)},
      {"a lone sequence tag", {0x30}},
      {"an endless length", {0x30, 0x84, 0xff, 0xff, 0xff, 0xff}},
      {"plain data, not signed", {0x30, 0x0b, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x07, 0x01}},
  };
  // One cut falls in the middle, one loses just the last byte and one keeps 40 bytes. The braces
  // make 40 a size_t, as the list needs a single type.
  for (std::size_t cut : {good.size() / 2, good.size() - 1, std::size_t{40}})
    blobs.emplace_back("cut to " + std::to_string(cut), Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
  for (const auto& [name, bytes] : blobs) {
    const CodeSignatureSigner signer = readCodeSignatureSigner(bytes, content);
    EXPECT_EQ(signer.problem, "the CMS signature cannot be read") << name;
    EXPECT_FALSE(signer.isDeveloperIdApplication()) << name;
    EXPECT_FALSE(signer.claimsDeveloperId()) << name;
  }
  // A token broken inside: the attribute's own length still holds, so the signature reads and
  // its timestamp does not.
  Bytes broken = good;
  const Bytes tokenType = {0x06, 0x0b, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x10, 0x02, 0x0e};
  const auto at = std::search(broken.begin(), broken.end(), tokenType.begin(), tokenType.end());
  // Without a match the loop below would start past the end of the blob.
  ASSERT_NE(at, broken.end());
  // The changes start 40 bytes behind the identifier, to spare the lengths at the front of the
  // token, and then hit every 97th byte. XOR with a value other than zero always alters the byte.
  for (auto byte = at + static_cast<long>(tokenType.size()) + 40; byte < broken.end(); byte += 97) *byte ^= 0x5a;
  const CodeSignatureSigner signer = readCodeSignatureSigner(broken, content);
  EXPECT_EQ(signer.problem, "");
  // The token is an unsigned attribute, which the signature does not cover, so the damage leaves
  // the signature valid.
  EXPECT_TRUE(signer.signatureVerified);
  EXPECT_FALSE(signer.timestamp.has_value());
  EXPECT_NE(signer.timestampProblem, "");
}

// The root the project carries is the one its pin names, so a chain that verifies ends at
// Apple's root and nowhere else.
TEST(CodeSignatureSigner, TheCarriedRootIsThePinnedOne) {
  const CommandResult fingerprint =
      runCommand({"openssl", "x509", "-in", OBRELLE_TEST_APPLE_ROOT, "-noout", "-fingerprint", "-sha256"});
  ASSERT_EQ(fingerprint.status, 0) << fingerprint.output;
  // The whole output is compared, so the pin must be written just as openssl prints a fingerprint,
  // with the same case and separators.
  EXPECT_EQ(fingerprint.output, std::string("sha256 Fingerprint=") + kAppleRootFingerprint + "\n");
  const CommandResult subject = runCommand({"openssl", "x509", "-in", OBRELLE_TEST_APPLE_ROOT, "-noout", "-subject"});
  EXPECT_EQ(subject.output, "subject=C = US, O = Apple Inc., OU = Apple Certification Authority, CN = Apple Root CA\n");
}

}  // namespace
}  // namespace obrelle::testing
