// Which slice a record's platform values belong to, and those of another slice it keeps.
#include "analysis/SliceVersions.h"

#include "foundation/Records.h"
#include "inspection/OTool.h"

namespace obrelle {

namespace {

SliceVersions versionsIn(const InfoDictionary& values) {
  return {values.stringsForKey(key::kPlatform), values.stringsForKey(key::kMinos), values.stringsForKey(key::kSdk)};
}

}  // namespace

std::optional<std::string> listedSliceOf(const InfoDictionary& record) {
  const InfoDictionaryRef header = record.dictionaryForKey(key::kHeader);
  return header ? OTool::architectureOfHeader(*header) : std::nullopt;
}

std::optional<SliceVersions> versionsOfSlice(const InfoDictionary& record,
                                             const std::optional<std::string>& architecture) {
  const std::optional<std::string> listed = listedSliceOf(record);
  if (!listed || !architecture || *listed == *architecture) return versionsIn(record);
  if (const InfoDictionaryRef slices = record.dictionaryForKey(key::kSlices))
    if (const InfoDictionaryRef values = slices->dictionaryForKey(*architecture)) return versionsIn(*values);
  return std::nullopt;
}

}  // namespace obrelle
