#include "report/TextReport.h"

#include <algorithm>
#include <vector>

#include "analysis/LibraryResolution.h"
#include "foundation/DisplayText.h"
#include "foundation/PathString.h"
#include "foundation/String+CompareLastPathComponent.h"

namespace obrelle::report {

namespace {

const char* const kSeverities[] = {"error", "warning", "comment"};

void appendFindings(std::string& out, const InfoDictionary& d, const std::string& indent) {
  for (const char* severity : kSeverities)
    for (const std::string& text : d.stringsForKey(severity)) out += indent + severity + ": " + displayText(text) + "\n";
}

std::string textOrNull(const InfoDictionary& d, const char* key) {
  const std::string* s = d.stringForKey(key);
  return s ? displayText(*s) : "(null)";
}

std::string plural(std::size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

void countIn(const InfoDictionary& d, FindingCounts& counts) {
  const auto errors = d.stringsForKey("error").size();
  const auto warnings = d.stringsForKey("warning").size();
  counts.errors += errors;
  counts.warnings += warnings;
  counts.comments += d.stringsForKey("comment").size();
  counts.anyError = counts.anyError || errors > 0;
  counts.anyWarning = counts.anyWarning || warnings > 0;
}

std::vector<std::string> keysInReportOrder(const InfoDictionary& deepInfo) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : deepInfo) keys.push_back(key);
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    const int byName = compareLastPathComponent(a, b);
    return byName != 0 ? byName < 0 : a < b;
  });
  return keys;
}

}  // namespace

FindingCounts countFindings(const InfoDictionary& deepInfo) {
  FindingCounts counts;
  for (const auto& [key, value] : deepInfo) {
    const InfoDictionaryRef record = value.dictionary();
    if (!record) continue;
    ++counts.files;
    countIn(*record, counts);
    if (const InfoArrayRef libraries = record->arrayForKey("libraries"))
      for (const InfoValue& entry : *libraries)
        if (const InfoDictionaryRef e = entry.dictionary()) countIn(*e, counts);
  }
  return counts;
}

std::string textReport(const InfoDictionary& deepInfo) {
  std::string out;
  for (const std::string& key : keysInReportOrder(deepInfo)) {
    const InfoDictionaryRef record = deepInfo.dictionaryForKey(key);
    if (!record) continue;
    out += displayText(lastPathComponent(key)) + "  " + displayText(key) + "\n";
    appendFindings(out, *record, "  ");
    if (const InfoArrayRef libraries = record->arrayForKey("libraries")) {
      for (const InfoValue& value : *libraries) {
        const InfoDictionaryRef entry = value.dictionary();
        if (!entry) continue;
        out += "    " + textOrNull(*entry, "path") + " (compatibility version " + textOrNull(*entry, "compatibility") +
               ", current version " + textOrNull(*entry, "version") + ")\n";
        for (const std::string& note : resolutionNotes(*entry)) out += "      " + displayText(note) + "\n";
        appendFindings(out, *entry, "      ");
      }
    }
  }
  const FindingCounts counts = countFindings(deepInfo);
  out += plural(counts.files, "file") + ", " + plural(counts.errors, "error") + ", " +
         plural(counts.warnings, "warning") + ", " + plural(counts.comments, "comment") + "\n";
  return out;
}

}  // namespace obrelle::report
