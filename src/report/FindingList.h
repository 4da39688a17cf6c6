// Every finding of a run as one flat list, for the renderings that know files but not records
// (SARIF, workflow commands, code quality) and for baselines.
#pragma once

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/ShownWalk.h"
#include "foundation/Records.h"

namespace obrelle::report {

enum class FindingState { Counted, Ignored, InBaseline };

struct ListedFinding {
  std::string file;     // the key of the record: the file, or the install name that led nowhere
  std::string library;  // for a finding of one of its library entries, the name it lists; else empty
  Severity severity = Severity::None;
  std::string code;
  std::string text;
  FindingState state = FindingState::Counted;

  // The text with the library it is about, for readers that see no entries: "libx.dylib: text".
  std::string message() const;
  auto tied() const { return std::tie(file, library, severity, code, text, state); }
  bool operator<(const ListedFinding& other) const { return tied() < other.tied(); }
};

// The findings of every file and library of result, counted, in a baseline and ignored, in the
// order of the files and, within each item, of the severities; names as shown.
std::vector<ListedFinding> listedFindingsOf(const ShownWalk& result);

// The findings of several programs, each once: a file that several programs load has its
// findings in each program's result.
class FindingCollection {
 public:
  void add(const ShownWalk& result);
  const std::vector<ListedFinding>& findings() const { return findings_; }

 private:
  std::set<ListedFinding> seen_;
  std::vector<ListedFinding> findings_;
};

// path from folder ("lib/x.dylib") when it lies below folder; otherwise path as it is.
std::string pathFromFolder(const std::string& path, const std::string& folder);

// The same finding across runs, as a dashboard follows it: the SHA-256 of its code, the path of
// its file (from the working folder) and its message, in hex.
std::string fingerprintOf(const ListedFinding& finding, const std::string& workingFolder);

}  // namespace obrelle::report
