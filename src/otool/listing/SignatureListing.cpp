// --signature: what the code signature holds, one fact per line, each beginning with its
// keyword, the lines of a code directory indented under it:
//
//   architecture arm64
//   signature offset 16512 size 288
//   super blob magic 0xfade0cc0 length 288 count 1
//   blob 0 code directory offset 24 magic 0xfade0c02 length 264
//   code directory primary
//     version 0x20400
//     flags 0x20002 adhoc,linker-signed
//     hashes SHA-256 size 32 code slots 5 special slots 0
//     page size 4096 code limit 16512
//     identifier hello
//     team none
//   requirements absent
//   entitlements present
//   entitlement com.apple.security.get-task-allow
//   DER entitlements absent
//   CMS signature present size 0
//
// Nothing is verified here: the hashes are listed by count, not checked.
#include "otool/listing/Listings.h"
#include "otool/macho/Architecture.h"
#include "otool/macho/CodeSignature.h"

namespace obrelle::listing {

using namespace obrelle::macho;

namespace {

void printFlags(std::uint32_t flags, TextBuffer& out) {
  out << "  flags ";
  out.hex(flags);
  const std::vector<std::string> names = codeDirectoryFlagNames(flags);
  for (std::size_t i = 0; i < names.size(); ++i) out << (i == 0 ? " " : ",") << names[i];
  out << '\n';
}

void printCodeDirectory(const CodeDirectory& directory, TextBuffer& out) {
  out << "code directory ";
  if (directory.slotType == kCsSlotCodeDirectory)
    out << "primary";
  else
    out << "alternate ";
  if (directory.slotType != kCsSlotCodeDirectory) out.dec(directory.slotType - kCsSlotAlternateCodeDirectories);
  out << '\n';
  out << "  version ";
  out.hex(directory.version) << '\n';
  printFlags(directory.flags, out);
  out << "  hashes " << hashTypeName(directory.hashType) << " size ";
  out.dec(directory.hashSize) << " code slots ";
  out.dec(directory.nCodeSlots) << " special slots ";
  out.dec(directory.nSpecialSlots) << '\n';
  out << "  page size ";
  out.dec(directory.pageSize()) << " code limit ";
  out.dec(directory.codeLimit) << '\n';
  out << "  identifier ";
  out.name(directory.identifier) << '\n';
  out << "  team ";
  if (directory.teamIdentifier)
    out.name(*directory.teamIdentifier) << '\n';
  else
    out << "none\n";
  if (const auto& segment = directory.execSegment) {
    out << "  exec segment base ";
    out.dec(segment->base) << " limit ";
    out.dec(segment->limit) << " flags ";
    out.hex(segment->flags) << '\n';
  }
}

void printPresence(const char* label, const SignatureBlob* blob, TextBuffer& out) {
  out << label << (blob ? " present" : " absent");
}

void printEntitlements(const CodeSignature& signature, TextBuffer& out, std::vector<std::string>& problems) {
  const SignatureBlob* blob = signature.blob(kCsSlotEntitlements);
  printPresence("entitlements", blob, out);
  out << '\n';
  if (!blob) return;
  const auto keys = entitlementKeys(blob->payload());
  if (!keys) {
    problems.push_back("code signature: the entitlements are no XML dictionary");
    return;
  }
  for (const std::string& key : *keys) {
    out << "entitlement ";
    out.name(key) << '\n';
  }
}

void printBlobs(const CodeSignature& signature, TextBuffer& out) {
  out << "super blob magic ";
  out.hex(signature.magic) << " length ";
  out.dec(signature.length) << " count ";
  out.dec(signature.count) << '\n';
  for (std::size_t i = 0; i < signature.blobs.size(); ++i) {
    const SignatureBlob& blob = signature.blobs[i];
    out << "blob ";
    out.dec(i) << ' ' << slotTypeName(blob.slotType) << " offset ";
    out.dec(blob.offset) << " magic ";
    out.hex(blob.magic) << " length ";
    out.dec(blob.bytes.size()) << '\n';
  }
}

}  // namespace

void printCodeSignature(const Image& image, TextBuffer& out, std::vector<std::string>& problems) {
  out << "architecture " << architectureName(image.header.cputype, image.header.cpusubtype) << '\n';
  const std::optional<CodeSignature> signature = readCodeSignature(image);
  if (!signature) {
    out << "signature none\n";
    return;
  }
  out << "signature offset ";
  out.dec(signature->dataOffset) << " size ";
  out.dec(signature->dataSize) << '\n';
  problems.insert(problems.end(), signature->problems.begin(), signature->problems.end());
  if (signature->magic != kCsMagicEmbeddedSignature) return;
  printBlobs(*signature, out);
  for (const CodeDirectory& directory : signature->codeDirectories) printCodeDirectory(directory, out);
  printPresence("requirements", signature->blob(kCsSlotRequirements), out);
  out << '\n';
  printEntitlements(*signature, out, problems);
  printPresence("DER entitlements", signature->blob(kCsSlotDerEntitlements), out);
  out << '\n';
  const SignatureBlob* cms = signature->blob(kCsSlotCmsSignature);
  printPresence("CMS signature", cms, out);
  if (cms) {
    out << " size ";
    out.dec(cms->payload().size());
  }
  out << '\n';
}

}  // namespace obrelle::listing
