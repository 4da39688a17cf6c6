/*
 * Checks the timestamp token a signer carries and gives its time when the whole sequence of tests
 * passes. checkTimestamp() decodes the token as a CMS structure of its own and reads the time from
 * it; imprintMatches() ties the token to this signer's signature, CMS_verify() checks the token's
 * own signature, and verifyChain() leads its signer to a trusted root. A failed test returns at
 * once with its problem, and time is set in the last step, so a set time means that none failed.
 */
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ts.h>

#include <cstring>
#include <memory>

#include "inspection/CodeSignatureTrust.h"

namespace obrelle::signature {

namespace {

struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct TstInfoFree {
  void operator()(TS_TST_INFO* info) const { TS_TST_INFO_free(info); }
};
struct CertificatesFree {
  void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
};
// CMS_get0_signers() gives a new stack of borrowed certificates, so the stack alone is freed;
// CertificatesFree also drops the references that CMS_get1_certs() takes.
struct StackFree {
  void operator()(STACK_OF(X509) * certificates) const { sk_X509_free(certificates); }
};

// The token's imprint is a digest of the signature it stamps: otherwise it stamps another.
bool imprintMatches(TS_TST_INFO* info, CMS_SignerInfo* signer) {
  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info);
  const X509_ALGOR* algorithm = TS_MSG_IMPRINT_get_algo(imprint);
  const ASN1_OCTET_STRING* expected = TS_MSG_IMPRINT_get_msg(imprint);
  const EVP_MD* type = algorithm ? EVP_get_digestbyobj(algorithm->algorithm) : nullptr;
  const ASN1_OCTET_STRING* signature = CMS_SignerInfo_get0_signature(signer);
  if (type == nullptr || expected == nullptr || signature == nullptr) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(ASN1_STRING_get0_data(signature), static_cast<std::size_t>(ASN1_STRING_length(signature)), digest,
                 &length, type, nullptr) != 1)
    return false;
  // The lengths are compared first, so memcmp() stays within the imprint: a SHA-256 digest needs
  // an imprint of exactly 32 bytes.
  return static_cast<int>(length) == ASN1_STRING_length(expected) &&
         std::memcmp(digest, ASN1_STRING_get0_data(expected), length) == 0;
}

}  // namespace

TimestampCheck checkTimestamp(CMS_SignerInfo* signer) {
  TimestampCheck check;
  ASN1_OBJECT* tokenType = OBJ_nid2obj(NID_id_smime_aa_timeStampToken);
  const int index = CMS_unsigned_get_attr_by_OBJ(signer, tokenType, -1);
  // A missing token is not an error: present stays false and problem empty.
  if (index < 0) return check;
  check.present = true;
  X509_ATTRIBUTE* attribute = CMS_unsigned_get_attr(signer, index);
  const ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
  if (value == nullptr || value->type != V_ASN1_SEQUENCE) {
    check.problem = "the timestamp token is no CMS signature";
    return check;
  }
  // For a sequence, ASN1_TYPE keeps the whole encoding, tag and length included, which is what the
  // decoder needs.
  const unsigned char* bytes = value->value.sequence->data;
  std::unique_ptr<CMS_ContentInfo, CmsFree> token(d2i_CMS_ContentInfo(nullptr, &bytes, value->value.sequence->length));
  ASN1_OCTET_STRING** content = token ? CMS_get0_content(token.get()) : nullptr;
  if (!token || CMS_get0_type(token.get()) == nullptr || OBJ_obj2nid(CMS_get0_type(token.get())) != NID_pkcs7_signed ||
      OBJ_obj2nid(CMS_get0_eContentType(token.get())) != NID_id_smime_ct_TSTInfo || content == nullptr ||
      *content == nullptr) {
    ERR_clear_error();
    check.problem = "the timestamp token cannot be read";
    return check;
  }
  const unsigned char* infoBytes = ASN1_STRING_get0_data(*content);
  std::unique_ptr<TS_TST_INFO, TstInfoFree> info(d2i_TS_TST_INFO(nullptr, &infoBytes, ASN1_STRING_length(*content)));
  const std::optional<std::time_t> time = info ? timeOf(TS_TST_INFO_get_time(info.get())) : std::nullopt;
  if (!time) {
    ERR_clear_error();
    check.problem = "the timestamp token's time cannot be read";
    return check;
  }
  if (!imprintMatches(info.get(), signer)) {
    check.problem = "the timestamp token stamps another signature";
    return check;
  }
  if (CMS_verify(token.get(), nullptr, nullptr, nullptr, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1) {
    ERR_clear_error();
    check.problem = "the timestamp token's signature does not verify";
    return check;
  }
  // This has to follow CMS_verify(), which matches the token's signers with the certificates it
  // carries; before that there would be no signers to return.
  const std::unique_ptr<STACK_OF(X509), StackFree> signers(CMS_get0_signers(token.get()));
  const std::unique_ptr<STACK_OF(X509), CertificatesFree> certificates(CMS_get1_certs(token.get()));
  if (!signers || sk_X509_num(signers.get()) < 1) {
    check.problem = "the timestamp token does not carry its signer's certificate";
    return check;
  }
  STACK_OF(X509)* chain = nullptr;
  // The authority's chain is judged at the token's own time, so a certificate that has expired
  // since still counts. Once chain is freed, trust.chain must not be read; verified and problem do
  // not depend on it.
  const ChainCheck trust = verifyChain(sk_X509_value(signers.get(), 0), certificates.get(), time, &chain);
  sk_X509_pop_free(chain, X509_free);
  if (!trust.verified) {
    check.problem = "the timestamp authority's certificate does not verify: " + trust.problem;
    return check;
  }
  check.time = time;
  return check;
}

}  // namespace obrelle::signature
