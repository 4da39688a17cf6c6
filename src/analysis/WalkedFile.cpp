/*
 * Answers questions about a walked file from its record, its slices and its findings. Which slice
 * the record's own values came from decides whether build versions are taken from the record or
 * from the slices kept beside it. Counting and ranking findings both take in the file's own and
 * those of its libraries, and both leave out of the severities what is ignored or in a baseline.
 */
#include "analysis/WalkedFile.h"

#include <algorithm>

#include "inspection/OTool.h"

namespace obrelle {

std::string foundByText(const FoundBy& foundBy) {
  switch (foundBy.how) {
    case HowFound::Path:
      return "path";
    case HowFound::FrameworkSearch:
      return "framework search";
    case HowFound::ExecutablePath:
      return "@executable_path";
    case HowFound::LoaderPath:
      return "@loader_path";
    case HowFound::Rpath:
      return "@rpath " + foundBy.rpath;
    case HowFound::SystemRoot:
      return "system root";
    case HowFound::SystemRootStub:
      return "system root stub";
    case HowFound::SystemLibraryRule:
      return "system library rule";
  }
  return {};
}

const std::string& WalkedLibrary::resolvedPath() const {
  // Static because a reference is returned: a temporary empty string would be gone before the
  // caller read it.
  static const std::string kNone;
  return resolved ? *resolved : kNone;
}

bool WalkedLibrary::isWeak() const { return entry->loadCommandFields.find("cmd") == "LC_LOAD_WEAK_DYLIB"; }

void WalkedFile::addFinding(Severity severity, std::string_view code, std::string text) {
  // Qualified, since the member of the same name hides the free function here.
  obrelle::addFinding(findings, severity, code, std::move(text));
}

bool WalkedFile::isReadObjectFile() const {
  return kind == LibraryKind::File && record && record->header && !lacksArchitecture();
}

std::optional<std::string> WalkedFile::listedSlice() const {
  if (!record || !record->header) return std::nullopt;
  return OTool::architectureOfHeader(*record->header);
}

std::optional<std::vector<BuildVersion>> WalkedFile::buildVersionsOfSlice(
    const std::optional<std::string>& architecture) const {
  static const std::vector<BuildVersion> kNone;
  const std::optional<std::string> listed = listedSlice();
  // A file without a record ends here too, with an empty list. For a record read from x86_64,
  // asking for arm64 goes on to the slices; none means that no such slice is held, which differs
  // from a slice with an empty list.
  if (!listed || !architecture || *listed == *architecture) return record ? record->buildVersions : kNone;
  for (const WalkedSlice& slice : slices)
    if (slice.architecture == *architecture) return slice.buildVersions;
  return std::nullopt;
}

namespace {

void count(const std::vector<Finding>& findings, FindingCounts& counts) {
  for (const Finding& finding : findings) {
    // The order puts each finding in at most one count: one both ignored and in the baseline
    // counts as ignored.
    if (finding.ignored)
      ++counts.ignored;
    else if (finding.inBaseline)
      ++counts.inBaseline;
    else if (finding.severity == Severity::Error)
      ++counts.errors;
    else if (finding.severity == Severity::Warning)
      ++counts.warnings;
    else if (finding.severity == Severity::Comment)
      ++counts.comments;
  }
}

}  // namespace

FindingCounts findingCountsOf(const WalkedFile& file) {
  FindingCounts counts;
  counts.files = 1;
  count(file.findings, counts);
  if (file.libraries)
    for (const WalkedLibrary& library : *file.libraries) count(library.findings, counts);
  return counts;
}

FindingCounts findingCountsOf(const std::map<std::string, WalkedFile>& files) {
  FindingCounts counts;
  for (const auto& [key, file] : files) counts += findingCountsOf(file);
  return counts;
}

Severity worstSeverity(const std::vector<Finding>& findings) {
  Severity worst = Severity::None;
  // Relies on Severity's values rising from None to the worst.
  for (const Finding& finding : findings)
    if (isCounted(finding) && finding.severity > worst) worst = finding.severity;
  return worst;
}

Severity worstSeverityOf(const WalkedFile& file) {
  Severity worst = worstSeverity(file.findings);
  if (file.libraries)
    for (const WalkedLibrary& library : *file.libraries) worst = std::max(worst, worstSeverity(library.findings));
  return worst;
}

}  // namespace obrelle
