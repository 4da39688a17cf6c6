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

void appendFindings(std::string& out, const std::vector<Finding>& findings, const ShownName& shown,
                    const std::string& indent) {
  const ListedFindings listed = listedFindings(findings, shown);
  appendFindingLines(out, listed.counted, listed.inBaseline, indent);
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

// The files by name, then by full path.
std::vector<std::string> keysInReportOrder(std::vector<std::string> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    const int byName = compareLastPathComponent(a, b);
    return byName != 0 ? byName < 0 : a < b;
  });
  return keys;
}

}  // namespace

ListedFindings listedFindings(const std::vector<Finding>& findings, const ShownName& shown) {
  ListedFindings listed;
  for (const Severity severity : kFindingSeverities)
    for (const Finding& finding : findings)
      if (finding.severity == severity && !finding.ignored)
        (finding.inBaseline ? listed.inBaseline : listed.counted)
            .push_back({shownBy(shown, finding.text), finding.code, severity});
  return listed;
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

namespace {

// A walked file's lines, every name in it as shown. With --symbols: every import with the
// library it is bound to, then every export, C++ names as their declarations; each with its
// architecture where several were walked.
void appendTextOfFile(std::string& out, const std::string& shownKey, const WalkedFile& file, const ShownName& shownAs) {
  const auto shown = [&shownAs](const std::string& text) { return shownBy(shownAs, text); };
  out += fileHeading(shownKey);
  appendFindings(out, file.findings, shownAs, "  ");
  if (file.libraries)
    for (const WalkedLibrary& library : *file.libraries) {
      const std::string name = shown(library.installName());
      out += libraryLine(displayText(name), displayText(shown(library.entry->compatibilityVersion)),
                         displayText(shown(library.entry->currentVersion)));
      appendNotes(out, resolutionNotes(library, shownAs));
      appendFindings(out, library.findings, shownAs, "      ");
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

}  // namespace

FindingCounts writeTextReport(const ShownWalk& result, const TextSink& write) {
  std::vector<std::string> keys;
  for (const auto& [key, file] : result.files()) keys.push_back(key);
  std::string out;
  FindingCounts counts;
  for (const std::string& key : keysInReportOrder(std::move(keys))) {
    const WalkedFile& file = *result.file(key);
    counts += findingCountsOf(file);
    out.clear();
    appendTextOfFile(out, key, file, result.shownName());
    write(out);
  }
  write(countsLine(counts));
  return counts;
}

std::string textReport(const ShownWalk& result) {
  std::string text;
  writeTextReport(result, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace obrelle::report
