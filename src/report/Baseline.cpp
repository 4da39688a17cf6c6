/*
 * Keeps findings in a JSON file and marks those of a later run that are listed there. readBaseline
 * turns the file into a set of entries and the folder it lies in, applyBaseline looks findings up
 * in that set, and baselineJson makes the text of such a file. Both sides build entries with
 * entryFor, so a finding matches only when code, file, library and text are equal after the same
 * escaping; severity is written but takes no part.
 */
#include "report/Baseline.h"

#include <cstddef>
#include <nlohmann/json.hpp>

#include "analysis/CanonicalPath.h"
#include "foundation/DisplayText.h"
#include "foundation/PathString.h"
#include "foundation/RegularFileText.h"

namespace obrelle::report {

namespace {

constexpr int kBaselineVersion = 1;
// Far above the findings of any real program; a bigger file is no baseline of ours.
constexpr std::size_t kLargestBaseline = std::size_t(64) << 20;

// The file's name is worked out from folder, so baselineJson needs the folder that
// baselineFolderOf gives for where the baseline is saved; with another, entries may not match when
// read back.
BaselineEntry entryFor(const std::string& code, const std::string& file, const std::string& library,
                       const std::string& text, const std::string& folder) {
  return {utf8WithEscapedBytes(code), utf8WithEscapedBytes(pathFromFolder(file, folder)), utf8WithEscapedBytes(library),
          utf8WithEscapedBytes(text)};
}

const std::string* stringAt(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// The entries of a parsed baseline, or the reason it is none.
std::optional<std::set<BaselineEntry>> entriesOf(const nlohmann::json& json, std::string& why) {
  // Both keys are checked before use, because operator[] on a const json object with a missing key
  // is undefined behaviour.
  if (!json.is_object() || !json.contains("obrelleBaseline") || !json.contains("findings")) {
    why = "not a baseline of obrelle-report (no \"obrelleBaseline\" and \"findings\")";
    return std::nullopt;
  }
  if (json["obrelleBaseline"] != kBaselineVersion) {
    why = "a baseline of version " + json["obrelleBaseline"].dump() + ", which this obrelle-report cannot read";
    return std::nullopt;
  }
  if (!json["findings"].is_array()) {
    why = "\"findings\" is not a list";
    return std::nullopt;
  }
  std::set<BaselineEntry> entries;
  std::size_t index = 0;
  for (const nlohmann::json& f : json["findings"]) {
    const std::string *code = f.is_object() ? stringAt(f, "code") : nullptr,
                      *file = f.is_object() ? stringAt(f, "file") : nullptr,
                      *text = f.is_object() ? stringAt(f, "text") : nullptr;
    const std::string* library = f.is_object() ? stringAt(f, "library") : nullptr;
    // A missing library is accepted and becomes the empty string, but one that is not a string
    // rejects the whole baseline. The message counts from 0: a bad second finding is "finding 1".
    if (!code || !file || !text || (f.contains("library") && !library)) {
      why = "finding " + std::to_string(index) + " has no \"code\", \"file\" and \"text\"";
      return std::nullopt;
    }
    entries.insert({*code, *file, library ? *library : std::string(), *text});
    ++index;
  }
  return entries;
}

// Moves item's counted findings that the baseline holds under its "baseline" list.
std::size_t markExisting(std::vector<Finding>& findings, const Baseline& baseline, const std::string& file,
                         const std::string& library, const ShownName& shown) {
  std::size_t marked = 0;
  for (Finding& finding : findings) {
    // Skipping findings already marked keeps a second pass from counting them again.
    if (finding.ignored || finding.inBaseline) continue;
    // A match does not use the entry up: two findings alike in all four fields are both marked by
    // one entry, and marked grows by 2.
    if (!baseline.entries.contains(entryFor(finding.code, file, library, shown(finding.text), baseline.folder)))
      continue;
    finding.inBaseline = true;
    ++marked;
  }
  return marked;
}

}  // namespace

BaselineReading readBaseline(const std::string& path) {
  const std::string shown = "cannot read the baseline " + displayText(path) + ": ";
  std::string why;
  const std::optional<std::string> text = regularFileText(path, kLargestBaseline, why);
  if (!text) return {std::nullopt, shown + why};
  // With exceptions off, bad JSON gives a discarded value instead of a throw.
  const nlohmann::json json = nlohmann::json::parse(*text, nullptr, false);
  if (json.is_discarded()) return {std::nullopt, shown + "not valid JSON"};
  std::optional<std::set<BaselineEntry>> entries = entriesOf(json, why);
  if (!entries) return {std::nullopt, shown + why};
  return {Baseline{baselineFolderOf(path), std::move(*entries)}, {}};
}

std::string baselineFolderOf(const std::string& path) {
  const std::string folder = stringByDeletingLastPathComponent(path);
  return canonicalPathForPath(folder).value_or(folder);
}

std::string baselineJson(const std::vector<ListedFinding>& findings, const std::string& folder) {
  // The set sorts entries and drops repeats, so the output does not depend on the order of
  // findings. Findings already in a baseline are written again; only ignored ones are left out.
  std::set<std::pair<BaselineEntry, std::string>> entries;  // with the severity, for the reader
  for (const ListedFinding& f : findings)
    if (f.state != FindingState::Ignored)
      entries.insert({entryFor(f.code, f.file, f.library, f.text, folder), severityKey(f.severity)});
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& [entry, severity] : entries) {
    nlohmann::ordered_json object = {{"code", entry.code}, {"severity", severity}, {"file", entry.file}};
    if (!entry.library.empty()) object["library"] = entry.library;
    object["text"] = entry.text;
    list.push_back(std::move(object));
  }
  const nlohmann::ordered_json baseline = {{"obrelleBaseline", kBaselineVersion}, {"findings", std::move(list)}};
  // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
  return baseline.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::size_t applyBaseline(WalkResult& result, const Baseline& baseline, const ShownName& shownAs) {
  const ShownName shown = shownAs ? shownAs : [](const std::string& name) { return name; };
  std::size_t marked = 0;
  for (auto& [key, file] : result) {
    const std::string shownFile = shown(key);
    if (file.libraries)
      for (WalkedLibrary& library : *file.libraries)
        marked += markExisting(library.findings, baseline, shownFile, shown(library.installName()), shown);
    // The empty library keeps a file's own finding apart from the same finding in a named library.
    marked += markExisting(file.findings, baseline, shownFile, {}, shown);
  }
  return marked;
}

}  // namespace obrelle::report
