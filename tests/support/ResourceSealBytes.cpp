/*
 * Writes the parts of a resource seal as XML text and joins them into a whole property list. The
 * entry functions each produce one value; those for files hash the contents and put the digest in
 * base64. resourceSeal and resourceSealVersion1 take such values keyed by relative path and set
 * them beside a fixed list of rules. Everything is plain concatenation: the entries are not
 * compared with the rules, so a test can also list a path that the rules would leave out.
 */
#include "support/ResourceSealBytes.h"

#include <openssl/evp.h>

#include "support/SignatureBytes.h"

namespace obrelle::testing {

namespace {

std::string base64(const Bytes& bytes) {
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte. Its return value does not
  // count that byte, so the resize below drops it. A 20-byte SHA-1 takes 4 * 7 + 1 = 29 bytes here
  // and ends as 28 characters.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::string sealedFile(const std::string& contents, bool optional) {
  std::string xml = "<dict><key>hash</key><data>" + base64(sha1(bytesOf(contents))) + "</data><key>hash2</key><data>" +
                    base64(sha256(bytesOf(contents))) + "</data>";
  if (optional) xml += "<key>optional</key><true/>";
  return xml + "</dict>";
}

std::string sealedFileVersion1(const std::string& contents, bool optional) {
  std::string xml = "<dict><key>hash</key><data>" + base64(sha1(bytesOf(contents))) + "</data>";
  if (optional) xml += "<key>optional</key><true/>";
  return xml + "</dict>";
}

std::string sealedFileShortForm(const std::string& contents) {
  return "<data>" + base64(sha1(bytesOf(contents))) + "</data>";
}

std::string sealedSymlink(const std::string& target) {
  return "<dict><key>symlink</key><string>" + target + "</string></dict>";
}

std::string sealedNestedCode(const std::optional<Bytes>& cdhash) {
  std::string xml = "<dict>";
  if (cdhash) xml += "<key>cdhash</key><data>" + base64(*cdhash) + "</data>";
  return xml + "<key>requirement</key><string>identifier \"com.example.nested\"</string></dict>";
}

std::string resourceSeal(const std::map<std::string, std::string>& files2) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>files</key><dict/>\n"
      "<key>files2</key>\n<dict>\n";
  // The map yields its paths in sorted order, so equal input gives identical text. Each entry must
  // already be XML, such as the result of sealedFile.
  for (const auto& [path, entry] : files2) xml += "<key>" + path + "</key>" + entry + "\n";
  // When several rules match a path, the one with the highest weight decides. Info.plist matches
  // ^[^/]+$ at 10 as well as its own rule at 20, so it is omitted rather than taken for nested
  // code.
  xml +=
      "</dict>\n<key>rules2</key>\n<dict>\n"
      "<key>^.*</key><true/>\n"
      "<key>^(.*/)?\\.DS_Store$</key><dict><key>omit</key><true/><key>weight</key><real>2000</real></dict>\n"
      "<key>^Info\\.plist$</key><dict><key>omit</key><true/><key>weight</key><real>20</real></dict>\n"
      "<key>^PkgInfo$</key><dict><key>omit</key><true/><key>weight</key><real>20</real></dict>\n"
      "<key>^Resources/</key><dict><key>weight</key><real>20</real></dict>\n"
      "<key>^(Frameworks|SharedFrameworks|PlugIns|Plug-ins|XPCServices|Helpers|MacOS|Library/(Automator|Spotlight|"
      "LoginItems))/</key><dict><key>nested</key><true/><key>weight</key><real>10</real></dict>\n"
      "<key>^[^/]+$</key><dict><key>nested</key><true/><key>weight</key><real>10</real></dict>\n"
      "</dict>\n</dict>\n</plist>\n";
  return xml;
}

std::string resourceSealVersion1(const std::map<std::string, std::string>& files) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>files</key>\n<dict>\n";
  for (const auto& [path, entry] : files) xml += "<key>" + path + "</key>" + entry + "\n";
  // A locversion.plist in an .lproj folder matches both weighted rules; 1100 beats 1000, so it is
  // omitted rather than optional.
  xml +=
      "</dict>\n<key>rules</key>\n<dict>\n"
      "<key>^Resources/</key><true/>\n"
      "<key>^Resources/.*\\.lproj/</key><dict><key>optional</key><true/><key>weight</key><real>1000</real></dict>\n"
      "<key>^Resources/.*\\.lproj/locversion.plist$</key><dict><key>omit</key><true/><key>weight</key>"
      "<real>1100</real></dict>\n"
      "<key>^version.plist$</key><true/>\n"
      "</dict>\n</dict>\n</plist>\n";
  return xml;
}

}  // namespace obrelle::testing
