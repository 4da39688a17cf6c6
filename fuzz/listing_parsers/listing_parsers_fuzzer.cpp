// Random listings for the two byte parsers. Only the two failures that a listing can
// legitimately cause may leave them; anything else, or a read outside the bytes, is a bug.
#include <cstddef>
#include <cstdint>

#include "foundation/Exception.h"
#include "inspection/OTool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const obrelle::ByteSpan listing(data, size);
  (void)obrelle::OTool::loadCommandInfoFromData(listing);
  for (bool isDylib : {false, true}) {
    obrelle::FileRecord record;
    try {
      (void)obrelle::OTool::sharedLibraryInfoFromData(listing, record, isDylib);
    } catch (const obrelle::InternalInconsistency&) {
    } catch (const obrelle::AssertionFailure&) {
    }
  }
  return 0;
}
