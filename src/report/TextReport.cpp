#include "report/TextReport.h"

#include <algorithm>
#include <vector>

#include "analysis/LibraryResolution.h"
#include "foundation/DisplayText.h"
#include "foundation/PathString.h"
#include "foundation/String+CompareLastPathComponent.h"
#include "foundation/SymbolNames.h"

namespace obrelle::report {

namespace {

void appendFindings(std::string& out, const InfoDictionary& d, const std::string& indent) {
  for (const Severity severity : kFindingSeverities)
    for (const Finding& finding : findingsOf(d, severity)) out += indent + findingLine(severity, finding) + "\n";
  for (const Finding& finding : findingsInBaseline(d))
    out += indent + findingLine(finding.severity, finding) + kInBaselineMark + "\n";
}

std::string textOrNull(const InfoDictionary& d, const char* key) {
  const std::string* s = d.stringForKey(key);
  return s ? displayText(*s) : "(null)";
}

std::string plural(std::size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

}  // namespace

std::vector<std::string> keysInReportOrder(std::vector<std::string> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    const int byName = compareLastPathComponent(a, b);
    return byName != 0 ? byName < 0 : a < b;
  });
  return keys;
}

std::vector<Finding> findingsInBaseline(const InfoDictionary& item) {
  std::vector<Finding> findings;
  const InfoArrayRef list = item.arrayForKey(key::kInBaseline);
  if (!list) return findings;
  for (const InfoValue& value : *list) {
    const InfoDictionaryRef f = value.dictionary();
    const std::string* severity = f ? f->stringForKey("severity") : nullptr;
    const std::string* code = f ? f->stringForKey("code") : nullptr;
    const std::string* text = f ? f->stringForKey("text") : nullptr;
    if (severity && code && text) findings.push_back({*text, *code, severityForKey(*severity)});
  }
  return findings;
}

std::string findingLine(Severity severity, const Finding& finding) {
  // A record written before codes existed has none: its line keeps the bare severity.
  const std::string code = finding.code.empty() ? "" : "[" + finding.code + "]";
  return severityKey(severity) + code + ": " + displayText(finding.text);
}

std::string countsLine(const FindingCounts& counts) {
  std::string line = plural(counts.files, "file") + ", " + plural(counts.errors, key::kError) + ", " +
                     plural(counts.warnings, key::kWarning) + ", " + plural(counts.comments, key::kComment);
  // Only when rules accepted some: a run without rules reads as it always has.
  if (counts.ignored > 0) line += ", " + std::to_string(counts.ignored) + " ignored";
  if (counts.inBaseline > 0) line += ", " + std::to_string(counts.inBaseline) + " in baseline";
  return line + "\n";
}

// With --symbols: every import with the library it is bound to, then every export, C++ names
// as their declarations; each with its architecture where several were walked.
void appendSymbols(std::string& out, const InfoDictionary& record) {
  for (const char* list : {key::kImports, key::kExports}) {
    const InfoArrayRef items = record.arrayForKey(list);
    if (!items) continue;
    out += std::string("    ") + list + ": " + std::to_string(items->size()) + "\n";
    for (const InfoValue& value : *items) {
      const InfoDictionaryRef item = value.dictionary();
      const std::string* symbol = item ? item->stringForKey("symbol") : nullptr;
      if (!symbol) continue;
      std::string line = "      " + displayText(demangledSymbolName(*symbol));
      if (const std::string* library = item->stringForKey("library")) line += " from " + displayText(*library);
      if (item->contains("weak")) line += " (weak)";
      if (const std::string* architecture = item->stringForKey("architecture"))
        line += " [" + displayText(*architecture) + "]";
      out += line + "\n";
    }
  }
}

void appendTextOfRecord(std::string& out, const std::string& key, const InfoDictionary& record) {
  out += displayText(lastPathComponent(key)) + "  " + displayText(key) + "\n";
  appendFindings(out, record, "  ");
  if (const InfoArrayRef libraries = record.arrayForKey(key::kLibraries)) {
    for (const InfoValue& value : *libraries) {
      const InfoDictionaryRef entry = value.dictionary();
      if (!entry) continue;
      out += "    " + textOrNull(*entry, key::kPath) + " (compatibility version " +
             textOrNull(*entry, key::kCompatibility) + ", current version " + textOrNull(*entry, key::kVersion) + ")\n";
      for (const std::string& note : resolutionNotes(*entry)) out += "      " + displayText(note) + "\n";
      appendFindings(out, *entry, "      ");
    }
  }
  appendSymbols(out, record);
}

void writeTextReport(const InfoDictionary& deepInfo, const TextSink& write) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : deepInfo) keys.push_back(key);
  std::string out;
  for (const std::string& key : keysInReportOrder(std::move(keys))) {
    const InfoDictionaryRef record = deepInfo.dictionaryForKey(key);
    if (!record) continue;
    out.clear();
    appendTextOfRecord(out, key, *record);
    write(out);
  }
  write(countsLine(countFindings(deepInfo)));
}

std::string textReport(const InfoDictionary& deepInfo) {
  std::string text;
  writeTextReport(deepInfo, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace obrelle::report
