/*
 * Writes findings into records and reads them back, then sums them up as a worst severity or as
 * counts. An item keeps its finding texts under a key for their severity and the codes in a
 * parallel list under a second key, matched by position alone. The totals for a whole result come
 * from walking its records and their entries and applying the per-item functions to each.
 */
#include "foundation/Records.h"

#include <algorithm>

#include "foundation/FileRecord.h"

namespace obrelle {

const char* severityKey(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return key::kError;
    case Severity::Warning:
      return key::kWarning;
    case Severity::Comment:
      return key::kComment;
    case Severity::None:
      break;
  }
  return "";
}

// A key that matches none of the listed severities gives None.
Severity severityForKey(std::string_view key) {
  for (Severity severity : kFindingSeverities)
    if (key == severityKey(severity)) return severity;
  return Severity::None;
}

std::string findingCodesKey(Severity severity) { return std::string(severityKey(severity)) + "Codes"; }

// Text and code are added together so that the nth text belongs to the nth code. Adding to just
// one of the two keys would break that pairing for the item.
void addFinding(InfoDictionary& item, Severity severity, std::string_view code, std::string text) {
  item.addObject(std::move(text), severityKey(severity));
  item.addObject(std::string(code), findingCodesKey(severity));
}

void addFinding(std::vector<Finding>& findings, Severity severity, std::string_view code, std::string text) {
  findings.push_back({std::move(text), std::string(code), severity});
}

// Codes are used only when there are as many as texts. With three texts and two codes there is no
// telling which text lacks one, so all three findings get an empty code.
std::vector<Finding> findingsOf(const InfoDictionary& item, Severity severity) {
  const std::vector<std::string> texts = item.stringsForKey(severityKey(severity));
  const std::vector<std::string> codes = item.stringsForKey(findingCodesKey(severity));
  std::vector<Finding> findings;
  findings.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i)
    findings.push_back(
        {texts[i], i < codes.size() && codes.size() == texts.size() ? codes[i] : std::string(), severity});
  return findings;
}

// The type is read only from a string value; a missing header or another kind of value gives none.
std::optional<std::uint64_t> fileTypeOf(const InfoDictionary& record) {
  const InfoValue* type = record.valueForKeyPath("header.filetype");
  const std::string* text = type ? type->string() : nullptr;
  return text ? ListedNumber::fromText(*text).value : std::nullopt;
}

// An empty optional equals none of these constants, so a record without a readable type does not
// count as loaded code.
bool isLoadedCode(const InfoDictionary& record) {
  const std::optional<std::uint64_t> type = fileTypeOf(record);
  return type == kFileTypeExecutable || type == kFileTypeDylib || type == kFileTypeBundle;
}

// The first severity in kFindingSeverities whose key is present wins, so that list's order
// decides, not the number of findings.
Severity severityOfItem(const InfoDictionary& item) {
  for (Severity severity : kFindingSeverities)
    if (item.objectForKey(severityKey(severity)) != nullptr) return severity;
  return Severity::None;
}

// std::max compares the enumerators' values, so a worse severity must have the greater one, with
// None the lowest.
Severity worstSeverityOf(const InfoDictionary& result) {
  Severity worst = Severity::None;
  forEachRecordAndEntry(result, [&](const std::string&, const InfoDictionary& record, const InfoDictionary* entry) {
    worst = std::max(worst, severityOfItem(entry ? *entry : record));
  });
  return worst;
}

// A lone string counts as one error, warning or comment, but ignored and baseline findings are
// counted only from arrays. The files count is left to the caller.
void FindingCounts::addItem(const InfoDictionary& item) {
  errors += item.countForKey(key::kError);
  warnings += item.countForKey(key::kWarning);
  comments += item.countForKey(key::kComment);
  if (const InfoArrayRef accepted = item.arrayForKey(key::kIgnored)) ignored += accepted->size();
  if (const InfoArrayRef existing = item.arrayForKey(key::kInBaseline)) inBaseline += existing->size();
}

FindingCounts& FindingCounts::operator+=(const FindingCounts& other) {
  files += other.files;
  errors += other.errors;
  warnings += other.warnings;
  comments += other.comments;
  ignored += other.ignored;
  inBaseline += other.inBaseline;
  return *this;
}

FindingCounts countFindings(const InfoDictionary& result) {
  FindingCounts counts;
  forEachRecordAndEntry(result, [&](const std::string&, const InfoDictionary& record, const InfoDictionary* entry) {
    // A null entry means the visit is to the record itself. One such visit and two with entries
    // add one file, and the findings of all three items.
    if (entry == nullptr) ++counts.files;
    counts.addItem(entry ? *entry : record);
  });
  return counts;
}

}  // namespace obrelle
