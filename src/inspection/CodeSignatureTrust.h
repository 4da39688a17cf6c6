// The trust behind CodeSignatureSigner: the pinned root (and a test's), the verification of a
// certificate's chain to it at a given time, and the timestamp token. Internal to the
// inspection.
#pragma once

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace obrelle::signature {

// The text of certificates/AppleRootCA.pem, built in.
extern const char kAppleRootPem[];

// "B0:B1:...": a certificate's SHA-256 fingerprint.
std::string fingerprintOf(const X509* certificate);

struct ChainCheck {
  bool verified = false;
  std::vector<X509*> chain;  // from the certificate to the root, owned by the caller's chain stack
  std::vector<std::string> names;
  std::string problem;
};

// Verifies certificate up to a trusted root through untrusted, at time (none: now). Apple's
// critical marker extensions of code signing certificates are known here, not refused as
// unknown. The chain's certificates stay valid while *holder lives.
ChainCheck verifyChain(X509* certificate, STACK_OF(X509) * untrusted, std::optional<std::time_t> time,
                       STACK_OF(X509) * *holder);

struct TimestampCheck {
  std::optional<std::time_t> time;  // set when the token is sound and its chain verifies
  std::string problem;              // otherwise, why; empty when there is no token
  bool present = false;
};

// The timestamp token among signer's unsigned attributes: its imprint must be the digest of
// the signer's signature, its own signature must verify and its signer chain to a trusted root.
TimestampCheck checkTimestamp(CMS_SignerInfo* signer);

// "2024-05-01T12:00:00Z".
std::string isoTime(std::time_t time);
// The time of an ASN.1 time; nothing when it cannot be read.
std::optional<std::time_t> timeOf(const ASN1_TIME* time);

// The first entry of a name's field nid ("" when none), as UTF-8.
std::string nameEntry(const X509_NAME* name, int nid);

}  // namespace obrelle::signature
