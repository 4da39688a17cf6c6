#include "analysis/ArchitectureMerge.h"

#include <algorithm>
#include <map>

#include "foundation/Records.h"

namespace obrelle {

namespace {

// One item (a record or a library entry) as each architecture's walk has it; null where a
// walk does not have it.
using Versions = std::vector<InfoDictionaryRef>;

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

// Writes into merged the findings of every version, each once, in the order first met, with
// the code it was first met with.
void mergeFindings(InfoDictionary& merged, const Versions& versions, const std::vector<std::string>& architectures) {
  for (const Severity severity : kFindingSeverities) {
    merged.removeObjectForKey(severityKey(severity));
    merged.removeObjectForKey(findingCodesKey(severity));
    std::vector<Finding> order;
    std::map<std::string, std::vector<std::size_t>> holders;
    for (std::size_t i = 0; i < versions.size(); ++i) {
      if (!versions[i]) continue;
      for (Finding& finding : findingsOf(*versions[i], severity)) {
        dropOwnArchitecture(finding.text, architectures[i]);
        auto& which = holders[finding.text];
        if (which.empty()) order.push_back(std::move(finding));
        if (which.empty() || which.back() != i) which.push_back(i);
      }
    }
    for (const Finding& finding : order) {
      const auto& which = holders[finding.text];
      addFinding(
          merged, severity, finding.code,
          which.size() == architectures.size() ? finding.text : namesOf(which, architectures) + ": " + finding.text);
    }
  }
}

// The library entries of every version, matched by install name and by how many times the
// name came before in the same list, in the order of the first version that lists each.
void mergeLibraries(InfoDictionary& merged, const Versions& versions, const std::vector<std::string>& architectures) {
  using Place = std::pair<std::string, int>;  // install name, occurrence
  std::vector<Place> order;
  std::map<Place, Versions> entries;
  std::size_t walksWithList = 0;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const InfoArrayRef libraries = versions[i] ? versions[i]->arrayForKey(key::kLibraries) : nullptr;
    if (!libraries) continue;
    ++walksWithList;
    std::map<std::string, int> seen;
    for (const InfoValue& value : *libraries) {
      const InfoDictionaryRef entry = value.dictionary();
      const std::string* name = entry ? entry->stringForKey(key::kPath) : nullptr;
      if (name == nullptr) continue;
      const Place place{*name, seen[*name]++};
      auto& slot = entries[place];
      if (slot.empty()) {
        slot.resize(versions.size());
        order.push_back(place);
      }
      slot[i] = entry;
    }
  }
  if (walksWithList == 0) return;
  auto list = InfoArray::make();
  for (const Place& place : order) {
    const Versions& slot = entries[place];
    std::vector<std::size_t> which;
    InfoDictionaryRef first;
    for (std::size_t i = 0; i < slot.size(); ++i)
      if (slot[i]) {
        which.push_back(i);
        if (!first) first = slot[i];
      }
    InfoDictionaryRef entry = first->deepCopy();
    mergeFindings(*entry, slot, architectures);
    if (which.size() < walksWithList) {
      auto names = InfoArray::make();
      for (std::size_t i : which) names->append(architectures[i]);
      entry->setObject(names, key::kOnlyArchitectures);
    }
    list->append(entry);
  }
  merged.setObject(list, key::kLibraries);
}

// Each walk listed its own slice of a universal file, and each slice keeps its own values:
// the base record alone would speak for the first walk's slice only.
void mergeSlices(InfoDictionary& merged, const Versions& versions) {
  auto slices = InfoDictionary::make();
  for (const InfoDictionaryRef& version : versions) {
    const InfoDictionaryRef own = version ? version->dictionaryForKey(key::kSlices) : nullptr;
    if (!own) continue;
    for (const auto& [architecture, values] : *own)
      if (!slices->contains(architecture)) slices->setObject(values.deepCopy(), architecture);
  }
  if (!slices->empty()) merged.setObject(slices, key::kSlices);
}

// The record's signature is the first walk's slice's; when the slices are signed differently,
// its summary names each slice's, as a person reading one line needs it.
void summariseSliceSignatures(InfoDictionary& merged) {
  const InfoDictionaryRef signature = merged.dictionaryForKey(key::kSignature);
  const InfoDictionaryRef slices = merged.dictionaryForKey(key::kSlices);
  if (!signature || !slices) return;
  std::vector<std::pair<std::string, std::string>> summaries;
  for (const auto& [architecture, values] : *slices) {
    const InfoDictionaryRef slice = values.dictionary();
    const InfoValue* summary = slice ? slice->valueForKeyPath("signature.summary") : nullptr;
    if (summary && summary->string()) summaries.emplace_back(architecture, *summary->string());
  }
  const bool alike = std::all_of(summaries.begin(), summaries.end(),
                                 [&](const auto& one) { return one.second == summaries.front().second; });
  if (summaries.size() < 2 || alike) return;
  std::string text;
  for (const auto& [architecture, summary] : summaries)
    text += (text.empty() ? "" : ", ") + architecture + " " + summary;
  auto copy = signature->deepCopy();
  copy->setObject(text, "summary");
  merged.setObject(copy, key::kSignature);
}

// Each walk's symbols name their architecture: together they are the file's.
void mergeSymbolLists(InfoDictionary& merged, const Versions& versions) {
  for (const char* list : {key::kMissingSymbols, key::kImports, key::kExports}) {
    auto all = InfoArray::make();
    for (const InfoDictionaryRef& version : versions)
      if (const InfoArrayRef own = version ? version->arrayForKey(list) : nullptr)
        for (const InfoValue& item : *own) all->append(item.deepCopy());
    if (all->empty())
      merged.removeObjectForKey(list);
    else
      merged.setObject(all, list);
  }
}

}  // namespace

InfoDictionaryRef mergedArchitectureResults(const std::vector<InfoDictionaryRef>& results,
                                            const std::vector<std::string>& architectures) {
  auto merged = InfoDictionary::make();
  std::map<std::string, Versions> byKey;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!results[i]) continue;
    for (const auto& [key, value] : *results[i]) {
      auto& versions = byKey[key];
      versions.resize(results.size());
      versions[i] = value.dictionary();
    }
  }
  for (const auto& [key, versions] : byKey) {
    // The record of a walk that read the file whole, before one that found no slice for it.
    InfoDictionaryRef base;
    for (const InfoDictionaryRef& version : versions)
      if (version && !version->contains(key::kMissingArchitecture)) {
        base = version;
        break;
      }
    for (const InfoDictionaryRef& version : versions)
      if (!base && version) base = version;
    if (!base) continue;
    InfoDictionaryRef record = base->deepCopy();
    mergeFindings(*record, versions, architectures);
    mergeLibraries(*record, versions, architectures);
    mergeSlices(*record, versions);
    summariseSliceSignatures(*record);
    mergeSymbolLists(*record, versions);
    merged->setObject(record, key);
  }
  return merged;
}

}  // namespace obrelle
