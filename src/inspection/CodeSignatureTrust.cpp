/*
 * Builds the set of trusted roots and verifies certificate chains against it, with helpers that
 * turn certificate fields and times into text. verifyChain() makes a new store for each call from
 * the pinned root and the roots added by trustRootForTesting(), runs libcrypto's verification with
 * acceptAppleMarkers() as its callback, and returns the chain's names and borrowed certificates.
 * The parsed pinned root is kept for the process; added roots are kept as PEM text behind
 * testRootsLock.
 */
#include "inspection/CodeSignatureTrust.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "inspection/CodeSignatureSigner.h"

namespace obrelle {

// appleRoot() compares this text with fingerprintOf()'s result, so it has to keep that form:
// upper-case pairs joined by colons.
const char* const kAppleRootFingerprint =
    "B0:B1:73:0E:CB:C7:FF:45:05:14:2C:49:F1:29:5E:6E:DA:6B:CA:ED:7E:2C:68:C5:BE:91:B5:A1:10:01:F0:24";

namespace {

std::mutex testRootsLock;
// To be called with testRootsLock held, as both users do.
std::vector<std::string>& testRoots() {
  static std::vector<std::string> roots;
  return roots;
}

}  // namespace

namespace testing {
void trustRootForTesting(std::string_view pem) {
  const std::lock_guard<std::mutex> lock(testRootsLock);
  testRoots().emplace_back(pem);
}
}  // namespace testing

namespace signature {

namespace {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct ContextFree {
  void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};

std::unique_ptr<X509, X509Free> certificateFromPem(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return nullptr;
  std::unique_ptr<X509, X509Free> certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return certificate;
}

// The carried root, when it is the one pinned: a data file changed by mistake trusts nothing.
X509* appleRoot() {
  // Runs once, on first use; a failure is kept too, and the root then stays null for the process.
  static const std::unique_ptr<X509, X509Free> root = [] {
    std::unique_ptr<X509, X509Free> certificate = certificateFromPem(kAppleRootPem);
    if (!certificate || fingerprintOf(certificate.get()) != kAppleRootFingerprint)
      return std::unique_ptr<X509, X509Free>();
    return certificate;
  }();
  return root.get();
}

// X509_STORE_add_cert() takes its own reference, so the certificates parsed here may be freed
// after it. With no root at all the store is empty and no chain verifies.
std::unique_ptr<X509_STORE, StoreFree> trustedStore() {
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!store) return store;
  if (X509* root = appleRoot()) X509_STORE_add_cert(store.get(), root);
  const std::lock_guard<std::mutex> lock(testRootsLock);
  for (const std::string& pem : testRoots())
    if (auto root = certificateFromPem(pem)) X509_STORE_add_cert(store.get(), root.get());
  return store;
}

// Apple's code signing certificates mark what they are for with critical extensions of
// Apple's own arc (1.2.840.113635.100.6), which libcrypto does not know: those are read by
// this check, so they are not a reason to refuse the certificate. Any other unknown critical
// extension still is.
bool onlyAppleExtensionsUnknown(X509* certificate) {
  for (int i = 0; i < X509_get_ext_count(certificate); ++i) {
    X509_EXTENSION* extension = X509_get_ext(certificate, i);
    if (!X509_EXTENSION_get_critical(extension) || X509_supported_extension(extension)) continue;
    char oid[80];
    OBJ_obj2txt(oid, sizeof oid, X509_EXTENSION_get_object(extension), 1);
    // The final dot keeps out neighbours such as 1.2.840.113635.100.60. The prefix has 21
    // characters, so an identifier cut short to fit oid still compares correctly.
    if (!std::string_view(oid).starts_with("1.2.840.113635.100.6.")) return false;
  }
  return true;
}

// libcrypto calls this with ok 0 for a failed check; returning 1 goes on with the chain. The error
// is reset because the context would otherwise keep it.
int acceptAppleMarkers(int ok, X509_STORE_CTX* context) {
  if (ok == 0 && X509_STORE_CTX_get_error(context) == X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION &&
      onlyAppleExtensionsUnknown(X509_STORE_CTX_get_current_cert(context))) {
    X509_STORE_CTX_set_error(context, X509_V_OK);
    return 1;
  }
  return ok;
}

}  // namespace

std::string fingerprintOf(const X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    if (i > 0) text += ':';
    // The byte 0xB0 gives index 11 and then 0, so "B0".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xf];
  }
  return text;
}

// When setup fails *holder is left untouched, so the caller must set it to null beforehand.
// Otherwise it receives the chain, possibly a partial one after a failed verification, to be freed
// with sk_X509_pop_free().
ChainCheck verifyChain(X509* certificate, STACK_OF(X509) * untrusted, std::optional<std::time_t> time,
                       STACK_OF(X509) * *holder) {
  ChainCheck check;
  const auto store = trustedStore();
  std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
  if (!store || !context || X509_STORE_CTX_init(context.get(), store.get(), certificate, untrusted) != 1) {
    check.problem = "libcrypto could not set up the verification";
    return check;
  }
  X509_STORE_CTX_set_verify_cb(context.get(), acceptAppleMarkers);
  if (time) X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(context.get()), *time);
  ERR_clear_error();
  check.verified = X509_verify_cert(context.get()) == 1;
  if (!check.verified) {
    const int error = X509_STORE_CTX_get_error(context.get());
    check.problem =
        error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY || error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
                error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
            ? "it does not lead to Apple's root certificate"
            : X509_verify_cert_error_string(error);
  }
  // get1 takes a reference on each certificate, so the chain outlives context. A link without a
  // common name adds an empty name, which keeps names and chain in step.
  ERR_clear_error();
  *holder = X509_STORE_CTX_get1_chain(context.get());
  for (int i = 0; *holder != nullptr && i < sk_X509_num(*holder); ++i) {
    X509* link = sk_X509_value(*holder, i);
    check.chain.push_back(link);
    check.names.push_back(nameEntry(X509_get_subject_name(link), NID_commonName));
  }
  return check;
}

std::string isoTime(std::time_t time) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::optional<std::time_t> timeOf(const ASN1_TIME* time) {
  std::tm parts{};
  // Null is refused first because ASN1_TIME_to_tm() would give the current time for it. The parts
  // are UTC, which timegm() expects and mktime() would not.
  if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return std::nullopt;
  return timegm(&parts);
}

std::string nameEntry(const X509_NAME* name, int nid) {
  const int index = name ? X509_NAME_get_index_by_NID(name, nid, -1) : -1;
  if (index < 0) return {};
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  // Converts from the entry's own string type into a new buffer, freed after the copy. A negative
  // length is a failure.
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) return {};
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

}  // namespace signature
}  // namespace obrelle
