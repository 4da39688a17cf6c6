/*
 * Decodes a CMS blob and fills one CodeSignatureSigner from its first signer.
 * readCodeSignatureSigner() owns the decoded structure and hands it to readSigner(), which binds
 * the signer to its certificate, describes the certificates, then checks the signature, the
 * timestamp and the chain. The timestamp comes before the chain because its time decides the
 * moment the chain is judged at. A blob without a usable signer ends early with problem set; later
 * failures leave their own flag false and the remaining fields are still filled.
 */
#include "inspection/CodeSignatureSigner.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <climits>
#include <memory>

#include "inspection/CodeSignatureTrust.h"

namespace obrelle {

namespace {

using signature::isoTime;
using signature::nameEntry;

struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct CertificatesFree {
  void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free_all(bio); }  // the whole chain
};
struct ObjectFree {
  void operator()(ASN1_OBJECT* object) const { ASN1_OBJECT_free(object); }
};

// Apple's markers: a Developer ID Application certificate, and the authority that issues them.
constexpr const char kDeveloperIdApplicationMarker[] = "1.2.840.113635.100.6.1.13";
constexpr const char kDeveloperIdAuthorityMarker[] = "1.2.840.113635.100.6.2.6";

// OBJ_txt2obj() with 1 takes dotted numbers alone, not names. The search gives an index, so 0 is a
// find too; a null certificate counts as lacking the extension.
bool hasExtension(X509* certificate, const char* oid) {
  const std::unique_ptr<ASN1_OBJECT, ObjectFree> object(OBJ_txt2obj(oid, 1));
  return certificate != nullptr && object && X509_get_ext_by_OBJ(certificate, object.get(), -1) >= 0;
}

SignerCertificate describeCertificate(X509* certificate) {
  return {nameEntry(X509_get_subject_name(certificate), NID_commonName),
          nameEntry(X509_get_subject_name(certificate), NID_organizationalUnitName),
          signature::fingerprintOf(certificate)};
}

std::optional<std::time_t> signingTimeOf(CMS_SignerInfo* signer) {
  const int index = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1);
  X509_ATTRIBUTE* attribute = index < 0 ? nullptr : CMS_signed_get_attr(signer, index);
  const ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
  // The type is checked before the union is read. Both accepted kinds are ASN.1 strings behind the
  // same union pointer, so utctime serves for a generalized time as well.
  if (value == nullptr || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) return std::nullopt;
  return signature::timeOf(value->value.utctime);
}

// The certificate that issued certificate among those the blob carries.
X509* issuerAmong(X509* certificate, STACK_OF(X509) * certificates) {
  for (int i = 0; i < sk_X509_num(certificates); ++i) {
    X509* candidate = sk_X509_value(certificates, i);
    // The pointer comparison keeps a self-signed certificate from being named as its own issuer.
    // X509_check_issued() compares names and key identifiers but verifies no signature, so a match
    // is no proof of issuance.
    if (candidate != certificate && X509_check_issued(candidate, certificate) == X509_V_OK) return candidate;
  }
  return nullptr;
}

void readSigner(CMS_ContentInfo* cms, std::span<const unsigned char> signedContent, CodeSignatureSigner& signer) {
  STACK_OF(CMS_SignerInfo)* signerInfos = CMS_get0_SignerInfos(cms);
  if (signerInfos == nullptr || sk_CMS_SignerInfo_num(signerInfos) < 1) {
    signer.problem = "the CMS signature has no signer";
    return;
  }
  CMS_SignerInfo* info = sk_CMS_SignerInfo_value(signerInfos, 0);
  const std::unique_ptr<STACK_OF(X509), CertificatesFree> certificates(CMS_get1_certs(cms));
  // Binds the signer infos to their certificates among those in the blob; without this call the
  // leaf read below would be null. The leaf is borrowed from cms and not freed here.
  CMS_set1_signers_certs(cms, nullptr, 0);
  X509* leaf = nullptr;
  CMS_SignerInfo_get0_algs(info, nullptr, &leaf, nullptr, nullptr);
  if (leaf == nullptr) {
    signer.problem = "the CMS signature does not carry its signer's certificate";
    return;
  }
  signer.certificates.push_back(describeCertificate(leaf));
  for (int i = 0; i < sk_X509_num(certificates.get()); ++i)
    if (X509* other = sk_X509_value(certificates.get(), i); X509_cmp(other, leaf) != 0)
      signer.certificates.push_back(describeCertificate(other));
  signer.authority = signer.certificates.front().commonName;
  signer.team = signer.certificates.front().organizationalUnit;
  if (const auto time = signingTimeOf(info)) signer.signingTime = isoTime(*time);
  // Its own name as issuer and its own key's signature, whatever its key usage allows.
  signer.selfSigned = X509_NAME_cmp(X509_get_subject_name(leaf), X509_get_issuer_name(leaf)) == 0 &&
                      X509_verify(leaf, X509_get0_pubkey(leaf)) == 1;
  signer.developerIdLeaf = hasExtension(leaf, kDeveloperIdApplicationMarker);

  // BIO_new_mem_buf() takes its length as an int. Longer content skips the check and leaves
  // signatureVerified false.
  if (signedContent.size() <= static_cast<std::size_t>(INT_MAX)) {
    // Behind a filter that passes the bytes on: handed a memory BIO, CMS_verify copies it into
    // one of its own, which it leaks when the signature's digest cannot be set up.
    BIO* memory = BIO_new_mem_buf(signedContent.data(), static_cast<int>(signedContent.size()));
    BIO* filter = memory ? BIO_new(BIO_f_null()) : nullptr;
    // Once joined, both BIOs are freed through content; without a filter there is no chain, so
    // memory is freed by hand.
    if (!filter) BIO_free(memory);
    const std::unique_ptr<BIO, BioFree> content(filter ? BIO_push(filter, memory) : nullptr);
    // The first flag leaves judging the certificate to verifyChain() below. CMS_BINARY keeps the
    // content from being translated as text, which would change its digest.
    signer.signatureVerified = content && CMS_verify(cms, nullptr, nullptr, content.get(), nullptr,
                                                     CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1;
  }
  ERR_clear_error();

  const signature::TimestampCheck timestamp = signature::checkTimestamp(info);
  if (timestamp.time) signer.timestamp = isoTime(*timestamp.time);
  signer.timestampProblem = timestamp.problem;

  // A certificate that has expired since is still good for what it signed while it was valid,
  // as far as a secure timestamp vouches for the time; without one, it has to be valid now.
  STACK_OF(X509)* chain = nullptr;
  const signature::ChainCheck trust = signature::verifyChain(leaf, certificates.get(), timestamp.time, &chain);
  signer.chainVerified = trust.verified;
  signer.chain = trust.names;
  signer.chainProblem = trust.problem;
  // Element 0 is the leaf and element 1 its issuer. A shorter chain falls back on the blob's
  // certificates, so developerIdIssuer can be true while chainVerified is false. Elements of
  // trust.chain are borrowed from chain, so issuer has to be used before chain is freed.
  X509* issuer = trust.chain.size() > 1 ? trust.chain[1] : issuerAmong(leaf, certificates.get());
  signer.developerIdIssuer = hasExtension(issuer, kDeveloperIdAuthorityMarker);
  sk_X509_pop_free(chain, X509_free);
}

}  // namespace

CodeSignatureSigner readCodeSignatureSigner(std::span<const unsigned char> cms,
                                            std::span<const unsigned char> signedContent) {
  CodeSignatureSigner signer;
  if (cms.size() > static_cast<std::size_t>(LONG_MAX)) {
    signer.problem = "the CMS signature is too large";
    return signer;
  }
  // d2i_CMS_ContentInfo() moves the pointer it is given, so it gets a variable of its own.
  const unsigned char* bytes = cms.data();
  const std::unique_ptr<CMS_ContentInfo, CmsFree> content(
      d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(cms.size())));
  if (!content || OBJ_obj2nid(CMS_get0_type(content.get())) != NID_pkcs7_signed) {
    ERR_clear_error();
    signer.problem = "the CMS signature cannot be read";
    return signer;
  }
  readSigner(content.get(), signedContent, signer);
  ERR_clear_error();
  return signer;
}

}  // namespace obrelle
