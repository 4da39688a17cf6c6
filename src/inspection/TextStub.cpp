// Text stubs: formats 1 to 4 are YAML (TextStubYaml.cpp), format 5 is JSON
// (TextStubJson.cpp); the file is read once, bounded (TextStubFile.cpp). Here the library a
// reader gives becomes the record.
#include "inspection/TextStub.h"

#include <array>
#include <optional>
#include <utility>

#include "foundation/PathString.h"
#include "inspection/FoundationVersion.h"
#include "inspection/TextStubReading.h"

namespace obrelle {

namespace {

using textstub::malformed;
using textstub::quotedExcerpt;
using textstub::StubLibrary;

// What every version defaults to when the stub gives none.
constexpr const char* kDefaultVersion = "1.0";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "1311" gives "1311.0.0", "1.2" "1.2.0": the three parts the linked-library listing prints.
// None unless the text is one to three "."-separated decimal numbers that fit a Mach-O
// version (16 bits, then 8 and 8).
std::optional<std::string> threePartVersion(std::string_view text) {
  constexpr std::array<unsigned, 3> kLargest = {65535, 255, 255};
  std::array<unsigned, 3> parts = {0, 0, 0};
  std::size_t count = 0;
  std::size_t cursor = 0;
  for (;;) {
    if (count == parts.size()) return std::nullopt;
    const std::size_t start = cursor;
    unsigned value = 0;
    while (cursor < text.size() && isDigit(text[cursor])) {
      value = value * 10 + static_cast<unsigned>(text[cursor] - '0');
      if (value > kLargest[count]) return std::nullopt;
      ++cursor;
    }
    if (cursor == start) return std::nullopt;
    parts[count++] = value;
    if (cursor == text.size()) break;
    if (text[cursor] != '.') return std::nullopt;
    ++cursor;
  }
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

// The record of the library: the versions normalised, as the listing gives a dynamic library's.
void fillRecord(const StubLibrary& library, const char* currentKey, const char* compatibilityKey,
                const std::string& sourceName, FileRecord& record) {
  const auto versionOf = [&](const std::optional<std::string>& written, const char* key) {
    const std::string text = written.value_or(kDefaultVersion);
    std::optional<std::string> version = threePartVersion(text);
    if (!version)
      malformed(sourceName, std::string(": ") + key + " " + quotedExcerpt(text) +
                                " is not a version of one to three numbers within 65535.255.255");
    return std::move(*version);
  };
  std::string current = versionOf(library.currentVersion, currentKey);
  std::string compatibility = versionOf(library.compatibilityVersion, compatibilityKey);
  if (lastPathComponent(library.installName) == "Foundation") current = decoratedFoundationVersion(current);

  record.kind = RecordKind::TextStub;
  record.id = library.installName;
  record.version = std::move(current);
  record.compatibility = std::move(compatibility);
  record.libraries.emplace();
  record.path = sourceName;
}

}  // namespace

void textStubInfoFromData(std::string_view text, const std::string& sourceName, const std::string& wantedInstallName,
                          FileRecord& intoRecord) {
  // Filled only once the whole stub is read, so a stub that fails leaves the record as it was.
  FileRecord record;
  if (textstub::isJsonStub(text, sourceName))
    fillRecord(textstub::jsonStubLibrary(text, sourceName, wantedInstallName), "current_versions",
               "compatibility_versions", sourceName, record);
  else
    fillRecord(textstub::yamlStubLibrary(text, sourceName, wantedInstallName), "current-version",
               "compatibility-version", sourceName, record);
  intoRecord = std::move(record);
}

void textStubInfoOfFile(const std::string& path, const std::string& wantedInstallName, FileRecord& intoRecord) {
  textStubInfoFromData(textstub::contentsOfTextStub(path), path, wantedInstallName, intoRecord);
}

}  // namespace obrelle
