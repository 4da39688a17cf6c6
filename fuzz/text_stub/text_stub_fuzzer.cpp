// Random bytes for the text-stub readers. A stub they cannot read may only raise
// MalformedTextStub, leaving the record as it was; anything else, a read outside the bytes,
// a stack overflow or a hang is a bug. A stub read for its identity gives the whole identity;
// one read for its symbols gives sorted, unique, non-empty names and each library once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "inspection/TextStub.h"
#include "inspection/TextStubSymbols.h"

namespace {

// The name the seed inputs give their second library, so that choosing one is driven too.
const std::string kWanted = "/usr/lib/system/libinlined.dylib";

bool isThreePartVersion(const std::optional<std::string>& text) {
  if (!text) return false;
  int dots = 0;
  for (char c : *text) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 2;
}

void checkSymbols(std::string_view text, const std::string& wanted, const std::string& architecture) {
  obrelle::TextStubSymbols symbols;
  try {
    symbols = obrelle::textStubSymbolsFromData(text, "fuzz.tbd", wanted, architecture);
  } catch (const obrelle::MalformedTextStub&) {
    return;
  }
  const auto& exports = symbols.exports;
  if (std::adjacent_find(exports.begin(), exports.end(), std::greater_equal<>()) != exports.end()) std::abort();
  if (std::any_of(exports.begin(), exports.end(), [](const std::string& name) { return name.empty(); })) std::abort();
  const auto& libraries = symbols.reexportedLibraries;
  if (std::set<std::string>(libraries.begin(), libraries.end()).size() != libraries.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkSymbols(text, kWanted, "arm64");
  checkSymbols(text, "", "");
  obrelle::FileRecord record;
  try {
    obrelle::textStubInfoFromData(text, "fuzz.tbd", kWanted, record);
  } catch (const obrelle::MalformedTextStub&) {
    if (record.id || record.version || record.libraries || !record.path.empty()) std::abort();
    return 0;
  }
  if (!record.id || record.id->empty() || !isThreePartVersion(record.compatibility) || !record.version ||
      !record.libraries || !record.libraries->empty() || record.kind != obrelle::RecordKind::TextStub)
    std::abort();
  return 0;
}
