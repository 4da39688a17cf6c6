#include "analysis/ArchitectureMerge.h"

#include <algorithm>
#include <map>

#include "foundation/Records.h"

namespace obrelle {

namespace {

std::string namesOf(const std::vector<std::size_t>& which, const std::vector<std::string>& architectures) {
  std::string names;
  for (std::size_t i : which) names += (names.empty() ? "" : ", ") + architectures[i];
  return names;
}

// A walk may already lead a finding with its own architecture (the signature of a universal
// file's slice names it, as it must when no other walk is merged with it): the finding is
// then what follows, and is led again below by every architecture it holds for.
void dropOwnArchitecture(std::string& text, const std::string& architecture) {
  const std::string lead = architecture + ": ";
  if (text.starts_with(lead)) text.erase(0, lead.size());
}

// The findings of every version (null where a walk does not have the item), each once, in
// the order first met, with the code it was first met with, worst severity first.
std::vector<Finding> mergedFindings(const std::vector<const std::vector<Finding>*>& versions,
                                    const std::vector<std::string>& architectures) {
  std::vector<Finding> merged;
  for (const Severity severity : kFindingSeverities) {
    std::vector<Finding> order;
    std::map<std::string, std::vector<std::size_t>> holders;
    for (std::size_t i = 0; i < versions.size(); ++i) {
      if (!versions[i]) continue;
      for (const Finding& found : *versions[i]) {
        if (found.severity != severity || found.ignored) continue;
        Finding finding = found;
        dropOwnArchitecture(finding.text, architectures[i]);
        auto& which = holders[finding.text];
        if (which.empty()) order.push_back(std::move(finding));
        if (which.empty() || which.back() != i) which.push_back(i);
      }
    }
    for (Finding& finding : order) {
      const auto& which = holders[finding.text];
      if (which.size() != architectures.size()) finding.text = namesOf(which, architectures) + ": " + finding.text;
      merged.push_back(std::move(finding));
    }
  }
  return merged;
}

using Versions = std::vector<const WalkedFile*>;

// The library entries of every version, matched by install name and by how many times the
// name came before in the same list, in the order of the first version that lists each.
std::optional<std::vector<WalkedLibrary>> mergedLibraries(const Versions& versions,
                                                          const std::vector<std::string>& architectures) {
  using Place = std::pair<std::string, int>;  // install name, occurrence
  std::vector<Place> order;
  std::map<Place, std::vector<const WalkedLibrary*>> entries;
  std::size_t walksWithList = 0;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (!versions[i] || !versions[i]->libraries) continue;
    ++walksWithList;
    std::map<std::string, int> seen;
    for (const WalkedLibrary& library : *versions[i]->libraries) {
      const Place place{library.installName(), seen[library.installName()]++};
      auto& slot = entries[place];
      if (slot.empty()) {
        slot.resize(versions.size());
        order.push_back(place);
      }
      slot[i] = &library;
    }
  }
  if (walksWithList == 0) return std::nullopt;
  std::vector<WalkedLibrary> merged;
  merged.reserve(order.size());
  for (const Place& place : order) {
    const std::vector<const WalkedLibrary*>& slot = entries[place];
    std::vector<std::size_t> which;
    std::vector<const std::vector<Finding>*> findings(slot.size());
    for (std::size_t i = 0; i < slot.size(); ++i)
      if (slot[i]) {
        which.push_back(i);
        findings[i] = &slot[i]->findings;
      }
    WalkedLibrary library = *slot[which.front()];
    library.findings = mergedFindings(findings, architectures);
    if (which.size() < walksWithList) {
      std::vector<std::string>& names = library.onlyArchitectures.emplace();
      for (std::size_t i : which) names.push_back(architectures[i]);
    }
    merged.push_back(std::move(library));
  }
  return merged;
}

// Each walk listed its own slice of a universal file, and each slice keeps its own values:
// the base record alone would speak for the first walk's slice only.
std::vector<WalkedSlice> mergedSlices(const Versions& versions) {
  std::vector<WalkedSlice> slices;
  for (const WalkedFile* version : versions) {
    if (!version) continue;
    for (const WalkedSlice& slice : version->slices)
      if (std::none_of(slices.begin(), slices.end(),
                       [&](const WalkedSlice& held) { return held.architecture == slice.architecture; }))
        slices.push_back(slice);
  }
  std::sort(slices.begin(), slices.end(),
            [](const WalkedSlice& a, const WalkedSlice& b) { return a.architecture < b.architecture; });
  return slices;
}

// The record's signature is the first walk's slice's; when the slices are signed differently,
// its summary names each slice's, as a person reading one line needs it.
void summariseSliceSignatures(WalkedFile& merged) {
  if (!merged.signature || merged.slices.empty()) return;
  std::vector<std::pair<std::string, std::string>> summaries;
  for (const WalkedSlice& slice : merged.slices)
    if (slice.signature) summaries.emplace_back(slice.architecture, slice.signature->summary);
  const bool alike = std::all_of(summaries.begin(), summaries.end(),
                                 [&](const auto& one) { return one.second == summaries.front().second; });
  if (summaries.size() < 2 || alike) return;
  std::string text;
  for (const auto& [architecture, summary] : summaries)
    text += (text.empty() ? "" : ", ") + architecture + " " + summary;
  auto copy = std::make_shared<SignatureSummary>(*merged.signature);
  copy->summary = text;
  merged.signature = std::move(copy);
}

// Each walk's symbols name their architecture: together they are the file's.
void mergeSymbolLists(WalkedFile& merged, std::vector<WalkedFile*>& versions) {
  merged.missingSymbols.clear();
  std::vector<SymbolItem> imports, exports;
  for (WalkedFile* version : versions) {
    if (!version) continue;
    for (SymbolItem& item : version->missingSymbols) merged.missingSymbols.push_back(std::move(item));
    if (version->imports) std::move(version->imports->begin(), version->imports->end(), std::back_inserter(imports));
    if (version->exports) std::move(version->exports->begin(), version->exports->end(), std::back_inserter(exports));
  }
  merged.imports = imports.empty() ? std::nullopt : std::optional(std::move(imports));
  merged.exports = exports.empty() ? std::nullopt : std::optional(std::move(exports));
}

}  // namespace

WalkResult mergedArchitectureResults(std::vector<WalkResult> results, const std::vector<std::string>& architectures) {
  WalkResult merged;
  std::map<std::string, std::vector<WalkedFile*>> byKey;
  for (std::size_t i = 0; i < results.size(); ++i)
    for (auto& [key, file] : results[i]) {
      auto& versions = byKey[key];
      versions.resize(results.size());
      versions[i] = &file;
    }
  for (auto& [key, versions] : byKey) {
    // The record of a walk that read the file whole, before one that found no slice for it.
    WalkedFile* base = nullptr;
    for (WalkedFile* version : versions)
      if (version && !version->lacksArchitecture()) {
        base = version;
        break;
      }
    for (WalkedFile* version : versions)
      if (!base && version) base = version;
    if (!base) continue;
    const Versions readOnly(versions.begin(), versions.end());
    std::vector<const std::vector<Finding>*> findings;
    for (const WalkedFile* version : readOnly) findings.push_back(version ? &version->findings : nullptr);
    std::vector<Finding> mergedOwn = mergedFindings(findings, architectures);
    std::optional<std::vector<WalkedLibrary>> libraries = mergedLibraries(readOnly, architectures);
    std::vector<WalkedSlice> slices = mergedSlices(readOnly);

    WalkedFile file;
    file.kind = base->kind;
    file.record = base->record;
    file.name = base->name;
    file.signature = base->signature;
    // A finding an ignore rule accepted before the merge stays as it is.
    for (const Finding& finding : base->findings)
      if (finding.ignored) mergedOwn.push_back(finding);
    file.findings = std::move(mergedOwn);
    file.libraries = libraries ? std::move(libraries) : base->libraries;
    file.slices = slices.empty() ? base->slices : std::move(slices);
    summariseSliceSignatures(file);
    mergeSymbolLists(file, versions);
    merged.emplace(key, std::move(file));
  }
  return merged;
}

}  // namespace obrelle
