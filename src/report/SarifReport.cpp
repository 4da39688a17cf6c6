/*
 * Turns listed findings into the JSON text of one SARIF run. sarifReport builds a result for each
 * finding, then the log around them with the table from rules(). That table and ruleIndex walk the
 * same code::kAll, which is what makes a result's index point at its own rule. Paths go through
 * artifactLocation and uriPath, so files below the working folder are named relative to it.
 */
#include "report/SarifReport.h"

#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>

#include "foundation/DisplayText.h"
#include "foundation/FindingExplanations.h"
#include "foundation/PathString.h"

namespace obrelle::report {

namespace {

using Json = nlohmann::ordered_json;

const char* levelOf(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    default:
      return "note";
  }
}

// The explanation's first sentence: what a list of rules shows beside the code.
std::string firstSentence(std::string_view text) {
  // end + 1 keeps the full stop and drops the space: "Not signed. Fix: sign it." gives "Not
  // signed."; a text without ". " is kept whole.
  const std::size_t end = text.find(". ");
  return std::string(end == std::string_view::npos ? text : text.substr(0, end + 1));
}

// From "Fix:" on, where the explanation has one; else all of it.
std::string helpOf(std::string_view text) {
  const std::size_t fix = text.find("Fix: ");
  return std::string(fix == std::string_view::npos ? text : text.substr(fix));
}

// A code without an explanation still gets its rule, with empty texts: leaving it out would shift
// the index of each later rule.
Json rules() {
  Json list = Json::array();
  for (const char* code : code::kAll) {
    const std::string_view explanation = explanationOfCode(code).value_or("");
    list.push_back({{"id", code},
                    {"shortDescription", {{"text", firstSentence(explanation)}}},
                    {"fullDescription", {{"text", std::string(explanation)}}},
                    {"help", {{"text", helpOf(explanation)}}},
                    {"defaultConfiguration", {{"level", levelOf(usualSeverityOfCode(code))}}}});
  }
  return list;
}

// The size of code::kAll stands for a code that is not in it; the caller then leaves ruleIndex
// out, and ruleId alone names the rule.
std::size_t ruleIndex(const std::string& code) {
  for (std::size_t i = 0; i < std::size(code::kAll); ++i)
    if (code == code::kAll[i]) return i;
  return std::size(code::kAll);
}

Json artifactLocation(const std::string& file, const std::string& workingFolder) {
  // A path that comes back changed is taken as lying below workingFolder; an unchanged one is then
  // tested for being absolute.
  const std::string relative = pathFromFolder(file, workingFolder);
  if (relative != file) return {{"uri", uriPath(relative)}, {"uriBaseId", "%SRCROOT%"}};
  if (isAbsolutePath(file)) return {{"uri", "file://" + uriPath(file)}};
  // An install name that led to no file ("@rpath/libx.dylib"): a relative reference of its own.
  return {{"uri", uriPath(file)}};
}

}  // namespace

std::string uriPath(const std::string& path) {
  std::string uri;
  for (const char byte : path) {
    // Where char is signed, %02X would print a byte above 0x7F sign-extended; the two bytes of é
    // must give %C3%A9.
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      // A percent sign, two hex digits and the closing null.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

std::string sarifReport(const std::vector<ListedFinding>& findings, const std::string& workingFolder,
                        bool withBaseline) {
  Json results = Json::array();
  for (const ListedFinding& f : findings) {
    Json result = {
        {"ruleId", f.code}, {"level", levelOf(f.severity)}, {"message", {{"text", utf8WithEscapedBytes(f.message())}}}};
    if (const std::size_t index = ruleIndex(f.code); index < std::size(code::kAll)) result["ruleIndex"] = index;
    result["locations"] =
        Json::array({{{"physicalLocation", {{"artifactLocation", artifactLocation(f.file, workingFolder)}}}}});
    result["partialFingerprints"] = {{"obrelleFinding/v1", fingerprintOf(f, workingFolder)}};
    // An ignored finding gets no baselineState, even with a baseline.
    if (f.state == FindingState::Ignored)
      result["suppressions"] = Json::array({{{"kind", "external"}, {"justification", "accepted by an ignore rule"}}});
    else if (withBaseline)
      result["baselineState"] = f.state == FindingState::InBaseline ? "unchanged" : "new";
    results.push_back(std::move(result));
  }
  // A base URI needs its last slash: against "/work/app", "src/a" would resolve to "/work/src/a".
  const std::string root = workingFolder.ends_with('/') ? workingFolder : workingFolder + "/";
  const Json log = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs",
       Json::array(
           {{{"tool", {{"driver", {{"name", "obrelle-report"}, {"version", OBRELLE_VERSION}, {"rules", rules()}}}}},
             {"originalUriBaseIds", {{"%SRCROOT%", {{"uri", "file://" + uriPath(root)}}}}},
             {"results", std::move(results)}}})}};
  // Every string is valid UTF-8: the texts were made so, and URIs are ASCII.
  return log.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace obrelle::report
