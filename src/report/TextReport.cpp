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

// counted worst first, then those the baseline holds.
void appendFindingLines(std::string& out, const std::vector<Finding>& counted, const std::vector<Finding>& inBaseline,
                        const std::string& indent) {
  for (const Finding& finding : counted) out += indent + findingLine(finding.severity, finding) + "\n";
  for (const Finding& finding : inBaseline)
    out += indent + findingLine(finding.severity, finding) + kInBaselineMark + "\n";
}

void appendFindings(std::string& out, const InfoDictionary& d, const std::string& indent) {
  std::vector<Finding> counted;
  for (const Severity severity : kFindingSeverities)
    for (Finding& finding : findingsOf(d, severity)) counted.push_back(std::move(finding));
  appendFindingLines(out, counted, findingsInBaseline(d), indent);
}

// A walked item's findings, worst first, their texts as shown.
void appendFindings(std::string& out, const std::vector<Finding>& findings, const ShownName& shown,
                    const std::string& indent) {
  std::vector<Finding> counted, inBaseline;
  for (const Severity severity : kFindingSeverities)
    for (const Finding& finding : findings)
      if (finding.severity == severity && !finding.ignored)
        (finding.inBaseline ? inBaseline : counted).push_back({shown(finding.text), finding.code, severity});
  appendFindingLines(out, counted, inBaseline, indent);
}

std::string textOrNull(const InfoDictionary& d, const char* key) {
  const std::string* s = d.stringForKey(key);
  return s ? displayText(*s) : "(null)";
}

std::string fileHeading(const std::string& key) {
  return displayText(lastPathComponent(key)) + "  " + displayText(key) + "\n";
}

std::string libraryLine(const std::string& name, const std::string& compatibility, const std::string& version) {
  return "    " + name + " (compatibility version " + compatibility + ", current version " + version + ")\n";
}

void appendNotes(std::string& out, const std::vector<std::string>& notes) {
  for (const std::string& note : notes) out += "      " + displayText(note) + "\n";
}

std::string symbolsHeading(const char* list, std::size_t count) {
  return std::string("    ") + list + ": " + std::to_string(count) + "\n";
}

std::string symbolLine(const std::string& symbol, const std::string* library, bool weak,
                       const std::string* architecture) {
  std::string line = "      " + displayText(demangledSymbolName(symbol));
  if (library) line += " from " + displayText(*library);
  if (weak) line += " (weak)";
  if (architecture) line += " [" + displayText(*architecture) + "]";
  return line + "\n";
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
    out += symbolsHeading(list, items->size());
    for (const InfoValue& value : *items) {
      const InfoDictionaryRef item = value.dictionary();
      const std::string* symbol = item ? item->stringForKey("symbol") : nullptr;
      if (!symbol) continue;
      out += symbolLine(*symbol, item->stringForKey("library"), item->contains("weak"),
                        item->stringForKey("architecture"));
    }
  }
}

void appendTextOfRecord(std::string& out, const std::string& key, const InfoDictionary& record) {
  out += fileHeading(key);
  appendFindings(out, record, "  ");
  if (const InfoArrayRef libraries = record.arrayForKey(key::kLibraries)) {
    for (const InfoValue& value : *libraries) {
      const InfoDictionaryRef entry = value.dictionary();
      if (!entry) continue;
      out += libraryLine(textOrNull(*entry, key::kPath), textOrNull(*entry, key::kCompatibility),
                         textOrNull(*entry, key::kVersion));
      appendNotes(out, resolutionNotes(*entry));
      appendFindings(out, *entry, "      ");
    }
  }
  appendSymbols(out, record);
}

void appendTextOfFile(std::string& out, const std::string& shownKey, const WalkedFile& file, const ShownName& shown) {
  out += fileHeading(shownKey);
  appendFindings(out, file.findings, shown, "  ");
  if (file.libraries)
    for (const WalkedLibrary& library : *file.libraries) {
      const std::string name = shown(library.installName());
      out += libraryLine(displayText(name), displayText(shown(library.entry->compatibilityVersion)),
                         displayText(shown(library.entry->currentVersion)));
      std::vector<std::string> tried;
      for (const std::string& path : library.triedPaths) tried.push_back(shown(path));
      const std::optional<std::string> foundBy =
          library.foundBy ? std::optional(shown(foundByText(*library.foundBy))) : std::nullopt;
      const std::optional<std::string> resolved =
          library.foundBy ? std::optional(shown(library.resolvedPath())) : std::nullopt;
      appendNotes(out, resolutionNotes(&name, foundBy ? &*foundBy : nullptr, resolved ? &*resolved : nullptr, tried));
      appendFindings(out, library.findings, shown, "      ");
    }
  for (const auto& [list, items] : {std::pair{key::kImports, &file.imports}, {key::kExports, &file.exports}}) {
    if (!*items) continue;
    out += symbolsHeading(list, (*items)->size());
    for (const SymbolItem& item : **items) {
      const std::optional<std::string> library = item.library ? std::optional(shown(*item.library)) : std::nullopt;
      const std::optional<std::string> architecture =
          item.architecture ? std::optional(shown(*item.architecture)) : std::nullopt;
      out += symbolLine(shown(item.symbol), library ? &*library : nullptr, item.weak,
                        architecture ? &*architecture : nullptr);
    }
  }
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
