#include "report/FindingList.h"

#include <openssl/evp.h>

#include <cstdio>

#include "foundation/PathString.h"

namespace obrelle::report {

namespace {

void appendList(std::vector<ListedFinding>& into, const InfoDictionary& item, const char* key, FindingState state,
                const std::string& file, const std::string& library) {
  const InfoArrayRef list = item.arrayForKey(key);
  if (!list) return;
  for (const InfoValue& value : *list) {
    const InfoDictionaryRef f = value.dictionary();
    const std::string* severity = f ? f->stringForKey("severity") : nullptr;
    const std::string* code = f ? f->stringForKey("code") : nullptr;
    const std::string* text = f ? f->stringForKey("text") : nullptr;
    if (!severity || !code || !text) continue;
    into.push_back({file, library, severityForKey(*severity), *code, *text, state});
  }
}

void appendItem(std::vector<ListedFinding>& into, const InfoDictionary& item, const std::string& file,
                const std::string& library) {
  for (const Severity severity : kFindingSeverities)
    for (const Finding& f : findingsOf(item, severity))
      into.push_back({file, library, severity, f.code, f.text, FindingState::Counted});
  appendList(into, item, key::kInBaseline, FindingState::InBaseline, file, library);
  appendList(into, item, key::kIgnored, FindingState::Ignored, file, library);
}

}  // namespace

std::string ListedFinding::message() const { return library.empty() ? text : library + ": " + text; }

std::vector<ListedFinding> listedFindingsOf(const InfoDictionary& result) {
  std::vector<ListedFinding> findings;
  forEachRecordAndEntry(result,
                        [&](const std::string& file, const InfoDictionary& record, const InfoDictionary* entry) {
                          if (!entry) {
                            appendItem(findings, record, file, {});
                            return;
                          }
                          const std::string* name = entry->stringForKey(key::kPath);
                          appendItem(findings, *entry, file, name ? *name : std::string("(null)"));
                        });
  return findings;
}

void FindingCollection::add(const InfoDictionary& result) {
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
