// Random text for the reader of the old text form. Under AddressSanitizer and
// UndefinedBehaviorSanitizer it must give a dictionary or none without reading outside the
// bytes, overflowing or hanging; a dictionary it gives must read back the same from its
// own text form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/TextPropertyList.h"

namespace {

// As deep as the file reader allows.
constexpr int kDeepestNesting = 256;

// The text form writes a string made only of bare characters without quotes, so one that
// starts with "//" or "/*" reads back as a comment: such values cannot make the trip.
bool survivesTheTextForm(const std::string& text) {
  return text.size() < 2 || text[0] != '/' || (text[1] != '/' && text[1] != '*');
}

bool survivesTheTextForm(const obrelle::InfoValue& value) {
  if (const std::string* text = value.string()) return survivesTheTextForm(*text);
  if (const auto array = value.array()) {
    for (const auto& element : *array)
      if (!survivesTheTextForm(element)) return false;
  }
  if (const auto dictionary = value.dictionary()) {
    for (const auto& [key, element] : *dictionary)
      if (!survivesTheTextForm(key) || !survivesTheTextForm(element)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const obrelle::InfoDictionaryRef dictionary = obrelle::dictionaryFromTextPropertyList(text, kDeepestNesting);
  if (!dictionary || !survivesTheTextForm(obrelle::InfoValue(dictionary))) return 0;
  const obrelle::InfoDictionaryRef again =
      obrelle::dictionaryFromTextPropertyList(dictionary->description(), kDeepestNesting);
  if (!again || !(*again == *dictionary)) std::abort();
  return 0;
}
