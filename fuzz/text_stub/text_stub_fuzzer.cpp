// Random bytes for the text-stub reader. A stub it cannot read may only raise
// MalformedTextStub, leaving the record as it was; anything else, a read outside the bytes,
// a stack overflow or a hang is a bug. A stub it reads gives the whole identity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "inspection/TextStub.h"

namespace {

// The name the seed inputs give their second library, so that choosing one is driven too.
const std::string kWanted = "/usr/lib/system/libinlined.dylib";

bool isThreePartVersion(const std::string* text) {
  if (text == nullptr) return false;
  int dots = 0;
  for (char c : *text) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  obrelle::InfoDictionary record;
  try {
    obrelle::textStubInfoFromData(text, "fuzz.tbd", kWanted, record);
  } catch (const obrelle::MalformedTextStub&) {
    if (!record.empty()) std::abort();
    return 0;
  }
  const std::string* id = record.stringForKey("id");
  const auto libraries = record.arrayForKey("libraries");
  if (id == nullptr || id->empty() || !isThreePartVersion(record.stringForKey("compatibility")) ||
      record.stringForKey("version") == nullptr || !libraries || !libraries->empty())
    std::abort();
  return 0;
}
