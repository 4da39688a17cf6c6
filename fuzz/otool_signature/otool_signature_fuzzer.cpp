// Any bytes as an image and its code signature: the super blob, its index, every code
// directory and the entitlements' keys, the --signature listing over them, the hashing
// of each directory's pages over the image, and the CMS blob read by libcrypto. Under AddressSanitizer and
// UndefinedBehaviorSanitizer nothing may read outside the input, overflow or hang, whatever
// the counts, offsets and page sizes say.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "inspection/CodeSignatureDigest.h"
#include "inspection/CodeSignatureSigner.h"
#include "otool/listing/Listings.h"
#include "otool/macho/CodeSignature.h"
#include "otool/macho/MachOReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  const auto result = obrelle::macho::readImage(bytes);
  if (!result.image) return 0;
  obrelle::listing::TextBuffer out;
  std::vector<std::string> problems;
  obrelle::listing::printCodeSignature(*result.image, out, problems);
  const auto signature = obrelle::macho::readCodeSignature(*result.image);
  if (!signature) return 0;
  for (const obrelle::macho::CodeDirectory& directory : signature->codeDirectories)
    (void)obrelle::signature::checkPages(directory, result.image->data.bytes());
  const obrelle::macho::SignatureBlob* cms = signature->blob(obrelle::macho::kCsSlotCmsSignature);
  const obrelle::macho::SignatureBlob* primary = signature->blob(obrelle::macho::kCsSlotCodeDirectory);
  if (cms != nullptr && !cms->payload().empty())
    (void)obrelle::readCodeSignatureSigner(cms->payload(), primary ? primary->bytes : std::span<const unsigned char>());
  return 0;
}
