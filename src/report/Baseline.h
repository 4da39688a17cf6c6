// Baselines: the findings of one run written down, so that a later run tells the findings it
// already had from new ones and a pipeline fails only on what is new.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/FindingIgnores.h"
#include "analysis/WalkedFile.h"
#include "report/FindingList.h"

namespace obrelle::report {

// A finding as a baseline holds it: its file by its path from the baseline's folder (or
// absolute, outside it), all as the JSON writes them.
struct BaselineEntry {
  std::string code, file, library, text;
  auto operator<=>(const BaselineEntry&) const = default;
};

struct Baseline {
  std::string folder;  // the folder the paths are taken from
  std::set<BaselineEntry> entries;
};

// The baseline in the file at path (absolute), or what is wrong with it: a baseline that cannot
// be read must not pass for an empty one, which would let every old finding fail the run.
struct BaselineReading {
  std::optional<Baseline> baseline;
  std::string error;
};
BaselineReading readBaseline(const std::string& path);

// The folder whose paths a baseline at path (absolute) holds: its own, canonical.
std::string baselineFolderOf(const std::string& path);

// The JSON of a baseline of the counted and existing findings (not the ignored ones), each
// once, in a stable order so that a baseline kept in a repository changes only where the
// findings do.
std::string baselineJson(const std::vector<ListedFinding>& findings, const std::string& folder);

// Marks each counted finding of result that the baseline holds, matched by the names files
// are shown under, as in the baseline; returns how many.
std::size_t applyBaseline(WalkResult& result, const Baseline& baseline, const ShownName& shownAs = {});

}  // namespace obrelle::report
