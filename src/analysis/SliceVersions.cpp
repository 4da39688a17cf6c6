// Which slice a record's platform values belong to, those of another slice it keeps, and
// versions as numbers.
#include "analysis/SliceVersions.h"

#include <algorithm>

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

std::optional<std::vector<unsigned long>> versionNumbers(const std::string& text) {
  std::vector<unsigned long> numbers;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string part = text.substr(start, dot - start);
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    numbers.push_back(std::stoul(part));
    start = dot + 1;
  }
  while (numbers.size() > 1 && numbers.back() == 0) numbers.pop_back();
  return numbers;
}

}  // namespace obrelle
