/*
 * Makes CMS signatures from a small certificate hierarchy created with the openssl command. The
 * first call in a process builds the roots, intermediates and timestamp authority in a scratch
 * folder; leaf certificates follow on demand and are reused for equal options. testCmsSignature
 * signs with the command line tool and, if asked, has withTimestamp fetch a token and attach it
 * through libcrypto. The steps pass data through files with fixed names, so both public functions
 * hold one lock from start to finish.
 */
#include "support/TestSigning.h"

#include <openssl/cms.h>
#include <openssl/objects.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "support/MachOFixtures.h"
#include "support/SignatureBytes.h"

namespace obrelle::testing {

namespace {

namespace fs = std::filesystem;

void openssl(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"openssl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const CommandResult result = runCommand(argv);
  if (result.status != 0) {
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    throw std::runtime_error(line + "failed: " + result.output);
  }
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// openssl command reads it.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string readText(const fs::path& path) {
  const Bytes bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

constexpr const char kCaExtensions[] =
    "basicConstraints=critical,CA:TRUE\n"
    "keyUsage=critical,keyCertSign,cRLSign\n";

// Everything the signatures need, made once a process.
class Authorities {
 public:
  // Callers hold authoritiesLock, since leaf() changes the map and the serial number. If the
  // constructor throws, the next call tries again, and scratchDirectory then clears the half-made
  // folder.
  static Authorities& shared() {
    static Authorities authorities;
    return authorities;
  }

  fs::path directory() const { return directory_; }

  // The leaf certificate and key for options, made on first use: "<name>.pem", "<name>.key".
  fs::path leaf(const SignerOptions& options) {
    // Holds the options that shape the certificate. The timestamp options are absent because they
    // do not affect it; a new option that does must be added here, or an older leaf would be
    // returned.
    const std::string key = options.commonName + "|" + options.team + "|" + std::to_string(options.leafMarker) +
                            std::to_string(options.issuerMarker) + std::to_string(options.selfSigned) +
                            std::to_string(options.trustedRoot);
    auto found = leaves_.find(key);
    if (found != leaves_.end()) return found->second;
    // Entries are only added, so the map's size gives an unused number: leaf0, then leaf1. The
    // entry is stored after the openssl calls succeed, so a failure is not remembered.
    const fs::path base = directory_ / ("leaf" + std::to_string(leaves_.size()));
    // openssl splits -subj at slashes, so a common name or team must not contain a bare one.
    std::string subject = "/CN=" + options.commonName;
    if (!options.team.empty()) subject += "/OU=" + options.team;
    subject += "/O=Test Team/C=NL";
    std::string extensions =
        "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
        "extendedKeyUsage=critical,codeSigning\n";
    // DER:05:00 is an ASN.1 NULL: the extension carries no data, only its presence.
    if (options.leafMarker) extensions += "1.2.840.113635.100.6.1.13=critical,DER:05:00\n";
    writeText(base.string() + ".ext", extensions);
    if (options.selfSigned) {
      // req -x509 takes its extensions from a config section, so the .ext file is wrapped by
      // config(). No issuer is involved, and issuerMarker and trustedRoot change nothing in this
      // certificate.
      openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
               base.string() + ".key", "-out", base.string() + ".pem", "-subj", subject, "-days", "3650", "-extensions",
               "v3", "-config", config(base.string() + ".ext")});
    } else {
      // An untrusted root takes precedence: issuerMarker is then ignored, and the issuer carries
      // the marker either way.
      const std::string ca =
          options.trustedRoot ? (options.issuerMarker ? "intermediate" : "plainIntermediate") : "untrustedIntermediate";
      issue(base, subject, base.string() + ".ext", directory_ / ca);
    }
    leaves_[key] = base;
    return base;
  }

  fs::path chainFor(const SignerOptions& options) const {
    // Has to follow the same choice as leaf(), or the chain would lack the certificate that signed
    // the leaf.
    if (!options.trustedRoot) return directory_ / "untrustedChain.pem";
    return directory_ / (options.issuerMarker ? "chain.pem" : "plainChain.pem");
  }

  fs::path timestampAuthority() const { return directory_ / "tsa"; }

 private:
  Authorities() : directory_(scratchDirectory("test_signing")) {
    root(directory_ / "root", "/CN=Obrelle Test Root CA/O=Obrelle Tests");
    root(directory_ / "untrustedRoot", "/CN=Obrelle Untrusted Root CA/O=Obrelle Tests");
    writeText(directory_ / "ca.ext", kCaExtensions);
    writeText(directory_ / "marked.ext", std::string(kCaExtensions) + "1.2.840.113635.100.6.2.6=DER:05:00\n");
    // The three intermediates share this subject but have separate keys, so the issuer name in a
    // leaf does not tell which of them signed it. Each root must exist before its intermediates
    // are issued, and those before the chains are put together.
    const std::string subject = "/CN=Developer ID Certification Authority/OU=Obrelle Tests/O=Obrelle Tests";
    issue(directory_ / "intermediate", subject, directory_ / "marked.ext", directory_ / "root");
    issue(directory_ / "plainIntermediate", subject, directory_ / "ca.ext", directory_ / "root");
    issue(directory_ / "untrustedIntermediate", subject, directory_ / "marked.ext", directory_ / "untrustedRoot");
    writeText(directory_ / "tsa.ext",
              "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
              "extendedKeyUsage=critical,timeStamping\n");
    issue(directory_ / "tsa", "/CN=Obrelle Test Timestamp Authority/O=Obrelle Tests", directory_ / "tsa.ext",
          directory_ / "root");
    const std::string rootPem = readText(directory_ / "root.pem");
    writeText(directory_ / "chain.pem", readText(directory_ / "intermediate.pem") + rootPem);
    writeText(directory_ / "plainChain.pem", readText(directory_ / "plainIntermediate.pem") + rootPem);
    writeText(directory_ / "untrustedChain.pem",
              readText(directory_ / "untrustedIntermediate.pem") + readText(directory_ / "untrustedRoot.pem"));
    writeText(directory_ / "tsaChain.pem", rootPem);
    // openssl ts reads this file and raises the number with each reply, so tokens get different
    // serials.
    writeText(directory_ / "tsaserial", "01\n");
    writeText(directory_ / "tsa.cnf",
              "[ tsa ]\ndefault_tsa = tsa_config\n[ tsa_config ]\nserial = " + (directory_ / "tsaserial").string() +
                  "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                  "digests = sha256\naccuracy = secs:1\nordering = no\n"
                  "tsa_name = no\ness_cert_id_chain = no\ness_cert_id_alg = sha256\n");
  }

  // A config whose section v3 holds the extensions of file, for req -x509.
  std::string config(const std::string& extensionsFile) {
    // req wants a distinguished_name section even though -subj supplies the subject, so dn is
    // there but empty. The extension text has no heading of its own: here it falls under v3, and
    // issue() can pass the same kind of file as -extfile.
    const std::string path = extensionsFile + ".cnf";
    writeText(path, "[ req ]\ndistinguished_name = dn\n[ dn ]\n[ v3 ]\n" + readText(extensionsFile));
    return path;
  }

  void root(const fs::path& base, const std::string& subject) {
    writeText(base.string() + ".ext", kCaExtensions);
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             base.string() + ".key", "-out", base.string() + ".pem", "-subj", subject, "-days", "3650", "-extensions",
             "v3", "-config", config(base.string() + ".ext")});
  }

  void issue(const fs::path& base, const std::string& subject, const fs::path& extensions, const fs::path& ca) {
    openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             base.string() + ".key", "-out", base.string() + ".csr", "-subj", subject});
    // The extensions come from -extfile because the request carries none of them. The serial is
    // raised before use, so the first certificate issued gets 101 and no two in a process share a
    // number.
    openssl({"x509", "-req", "-in", base.string() + ".csr", "-CA", ca.string() + ".pem", "-CAkey", ca.string() + ".key",
             "-set_serial", std::to_string(++serial_), "-days", "3650", "-extfile", extensions.string(), "-out",
             base.string() + ".pem"});
  }

  fs::path directory_;
  std::map<std::string, fs::path> leaves_;
  int serial_ = 100;
};

// Covers the files as well as the object: content.bin, signature.der, stamped.bin, query.tsq and
// token.der are overwritten by later calls. Other processes have their own folder, named by
// process id.
std::mutex authoritiesLock;

struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};

// Adds a token of the test timestamp authority over what (the signature, or other bytes).
Bytes withTimestamp(const Bytes& der, bool otherBytes, Authorities& authorities) {
  // d2i moves the pointer it is given past what it read, so it gets a copy.
  const unsigned char* in = der.data();
  std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_ContentInfo(nullptr, &in, static_cast<long>(der.size())));
  if (!cms) throw std::runtime_error("openssl wrote a CMS signature that libcrypto cannot read");
  // signer and value belong to cms and must not be freed or used after it.
  CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms.get()), 0);
  const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(signer);
  Bytes stamped(ASN1_STRING_get0_data(value), ASN1_STRING_get0_data(value) + ASN1_STRING_length(value));
  // The token is then well formed but covers the bytes "other", so its digest does not match the
  // signature it is attached to.
  if (otherBytes) stamped.assign({'o', 't', 'h', 'e', 'r'});
  const fs::path dir = authorities.directory();
  writeBytes(dir / "stamped.bin", stamped);
  openssl({"ts", "-query", "-data", (dir / "stamped.bin").string(), "-sha256", "-cert", "-no_nonce", "-out",
           (dir / "query.tsq").string()});
  const fs::path tsa = authorities.timestampAuthority();
  // -token_out writes the bare token instead of the whole reply, which is the form the attribute
  // below holds.
  openssl({"ts", "-reply", "-queryfile", (dir / "query.tsq").string(), "-inkey", tsa.string() + ".key", "-signer",
           tsa.string() + ".pem", "-chain", (dir / "tsaChain.pem").string(), "-config", (dir / "tsa.cnf").string(),
           "-token_out", "-out", (dir / "token.der").string()});
  const Bytes token = readBytes(dir / "token.der");
  // An unsigned attribute lies outside what the signer signed, so adding it leaves the signature
  // value valid.
  if (CMS_unsigned_add1_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, V_ASN1_SEQUENCE, token.data(),
                                    static_cast<int>(token.size())) != 1)
    throw std::runtime_error("libcrypto did not add the timestamp token");
  // With a null pointer i2d allocates the buffer itself, so it is copied and then released with
  // OPENSSL_free.
  unsigned char* out = nullptr;
  const int length = i2d_CMS_ContentInfo(cms.get(), &out);
  if (length <= 0) throw std::runtime_error("libcrypto did not write the CMS signature");
  Bytes result(out, out + length);
  OPENSSL_free(out);
  return result;
}

}  // namespace

std::string testRootPem() {
  const std::lock_guard<std::mutex> lock(authoritiesLock);
  return readText(Authorities::shared().directory() / "root.pem");
}

Bytes testCmsSignature(const SignerOptions& options, std::span<const unsigned char> content) {
  const std::lock_guard<std::mutex> lock(authoritiesLock);
  Authorities& authorities = Authorities::shared();
  const fs::path leaf = authorities.leaf(options);
  const fs::path dir = authorities.directory();
  writeBytes(dir / "content.bin", Bytes(content.begin(), content.end()));
  // Without -nodetach the content stays out of the signature, so a verifier must supply it.
  // -binary keeps openssl from translating line endings before hashing.
  std::vector<std::string> arguments = {"cms",
                                        "-sign",
                                        "-binary",
                                        "-in",
                                        (dir / "content.bin").string(),
                                        "-signer",
                                        leaf.string() + ".pem",
                                        "-inkey",
                                        leaf.string() + ".key",
                                        "-md",
                                        "sha256",
                                        "-nosmimecap",
                                        "-outform",
                                        "DER",
                                        "-out",
                                        (dir / "signature.der").string()};
  // -certfile embeds the intermediate and root beside the leaf. A self-signed leaf has no issuer
  // to add.
  if (!options.selfSigned) {
    arguments.push_back("-certfile");
    arguments.push_back(authorities.chainFor(options).string());
  }
  openssl(arguments);
  const Bytes der = readBytes(dir / "signature.der");
  return options.timestamp ? withTimestamp(der, options.timestampOfOtherBytes, authorities) : der;
}

}  // namespace obrelle::testing
