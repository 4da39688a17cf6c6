// Who signed a code signature: its CMS blob read with OpenSSL's libcrypto (the signer's
// certificate, the chain the blob carries, the signing time and the timestamp token), the
// chain verified up to Apple's root certificate, which is carried as data and pinned by its
// SHA-256 fingerprint, and Apple's marker extensions of a Developer ID certificate looked up.
// Nothing here goes online: a revoked certificate still verifies.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace obrelle {

// One certificate of the chain the blob carries.
struct SignerCertificate {
  std::string commonName;
  std::string organizationalUnit;  // the team identifier of a Developer ID certificate
  std::string sha256;              // its fingerprint, hex pairs with colons
};

struct CodeSignatureSigner {
  // Why the blob could not be used; empty when it was read. Nothing below holds then.
  std::string problem;
  // The signer's certificate first, then the others the blob carries, in its order.
  std::vector<SignerCertificate> certificates;
  // The signer's certificate's common name ("Developer ID Application: Name (TEAMID)").
  std::string authority;
  std::string team;                        // the signer certificate's organisational unit
  std::optional<std::string> signingTime;  // "2024-05-01T12:00:00Z", as the signer claims it
  // The time of a timestamp token whose imprint is this signature's and whose signer's chain
  // verifies; what was wrong with a token otherwise.
  std::optional<std::string> timestamp;
  std::string timestampProblem;
  bool signatureVerified = false;  // the CMS signature is over the primary code directory
  bool selfSigned = false;         // the signer's certificate issued itself
  // The signer's certificate verifies to a trusted root (at the timestamp's time when there
  // is one, else now); chain holds the common names from the signer to the root, and
  // chainProblem what failed.
  bool chainVerified = false;
  std::vector<std::string> chain;
  std::string chainProblem;
  bool developerIdLeaf = false;    // the signer's certificate has 1.2.840.113635.100.6.1.13
  bool developerIdIssuer = false;  // its issuer in the chain has 1.2.840.113635.100.6.2.6

  // Signed with a Developer ID Application certificate whose chain verifies.
  bool isDeveloperIdApplication() const {
    return problem.empty() && signatureVerified && chainVerified && developerIdLeaf && developerIdIssuer;
  }
  // What the signer means to do, whether or not it verifies: distribute outside the store.
  bool claimsDeveloperId() const {
    return problem.empty() && (developerIdLeaf || authority.starts_with("Developer ID Application"));
  }
};

// Reads the CMS blob's payload cms, a detached signature of signedContent (the primary code
// directory blob, its header included). Hostile bytes give a problem, never a crash.
CodeSignatureSigner readCodeSignatureSigner(std::span<const unsigned char> cms,
                                            std::span<const unsigned char> signedContent);

// "B0:B1:73:...": the pinned fingerprint of the one root a chain is verified to.
extern const char* const kAppleRootFingerprint;

namespace testing {
// Trusts the root certificate pem as well as Apple's, for the rest of the process: the tests'
// own certificate authority. No program calls it.
void trustRootForTesting(std::string_view pem);
}  // namespace testing

}  // namespace obrelle
