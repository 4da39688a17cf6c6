#include "report/FindingList.h"

#include <openssl/evp.h>

#include <cstdio>

#include "foundation/PathString.h"

namespace obrelle::report {

namespace {

// An item's findings as a report lists them: those counted, then those a baseline holds,
// then those a rule accepted; each worst first, in the order found; each text as shown.
void appendItem(std::vector<ListedFinding>& into, const std::vector<Finding>& findings, const ShownWalk& walk,
                const std::string& file, const std::string& library) {
  const std::pair<FindingState, bool (*)(const Finding&)> states[] = {
      {FindingState::Counted, [](const Finding& f) { return isCounted(f); }},
      {FindingState::InBaseline, [](const Finding& f) { return f.inBaseline; }},
      {FindingState::Ignored, [](const Finding& f) { return f.ignored; }},
  };
  for (const auto& [state, holds] : states)
    for (const Severity severity : kFindingSeverities)
      for (const Finding& f : findings)
        if (f.severity == severity && holds(f))
          into.push_back({file, library, severity, f.code, walk.shown(f.text), state});
}

}  // namespace

std::string ListedFinding::message() const { return library.empty() ? text : library + ": " + text; }

std::vector<ListedFinding> listedFindingsOf(const ShownWalk& result) {
  std::vector<ListedFinding> findings;
  for (const auto& [key, file] : result.files()) {
    appendItem(findings, file.findings, result, key, {});
    if (file.libraries)
      for (const WalkedLibrary& library : *file.libraries)
        appendItem(findings, library.findings, result, key, result.shown(library.installName()));
  }
  return findings;
}

void FindingCollection::add(const ShownWalk& result) {
  for (ListedFinding& finding : listedFindingsOf(result))
    if (seen_.insert(finding).second) findings_.push_back(std::move(finding));
}

std::string pathFromFolder(const std::string& path, const std::string& folder) {
  if (!isAbsolutePath(path) || folder.empty()) return path;
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  if (path.size() > prefix.size() && path.starts_with(prefix)) return path.substr(prefix.size());
  return path;
}

std::string fingerprintOf(const ListedFinding& finding, const std::string& workingFolder) {
  // NUL between the parts: no code, path or text holds one, so no two findings run together.
  std::string input = finding.code;
  input += '\0';
  input += pathFromFolder(finding.file, workingFolder);
  input += '\0';
  input += finding.message();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

}  // namespace obrelle::report
