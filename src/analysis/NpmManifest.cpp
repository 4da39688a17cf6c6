/*
 * Turns the text of a package.json into the slice architectures it promises for macOS. Text that
 * does not parse, nests too deep or is no object returns early with only a problem set. Past those
 * checks the name is taken first, so it is kept even when the os or cpu list then requires
 * nothing.
 */
#include "analysis/NpmManifest.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace obrelle {

namespace {

using Json = nlohmann::json;

// A manifest nests a few levels; deeper values are left out unread.
constexpr int kDeepestNesting = 64;
// npm refuses a longer name.
constexpr std::size_t kLongestName = 214;

struct CpuName {
  std::string_view cpu;
  std::string_view architecture;
};
constexpr CpuName kCpuNames[] = {{"x64", "x86_64"}, {"arm64", "arm64"}, {"ia32", "i386"}};

// The strings of the list under key; none when it is no list.
std::optional<std::vector<std::string>> stringsAt(const Json& manifest, const char* key) {
  const auto found = manifest.find(key);
  if (found == manifest.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> strings;
  // Items that are not strings are skipped, so a list without strings gives an empty vector, not
  // nullopt.
  for (const Json& item : *found)
    if (item.is_string()) strings.push_back(item.get<std::string>());
  return strings;
}

bool names(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

NpmManifest npmManifestFromText(std::string_view text) {
  NpmManifest manifest;
  Json json;
  bool tooDeep = false;
  try {
    // Returning false only discards the value and parsing goes on, so the flag is what later tells
    // a cut document from a whole one.
    json = Json::parse(text, [&tooDeep](int depth, Json::parse_event_t, Json&) {
      if (depth <= kDeepestNesting) return true;
      tooDeep = true;
      return false;
    });
  } catch (const Json::parse_error& e) {
    const std::string what = e.what();
    // The library's message starts with a bracketed exception id; the text after "] " is kept.
    const std::size_t cut = what.find("] ");
    manifest.problem = "not JSON: " + (cut == std::string::npos ? what : what.substr(cut + 2));
    return manifest;
  }
  if (tooDeep) {
    manifest.problem = "nests deeper than " + std::to_string(kDeepestNesting) + " levels";
    return manifest;
  }
  if (!json.is_object()) {
    manifest.problem = "not a JSON object";
    return manifest;
  }
  if (const auto name = json.find("name"); name != json.end() && name->is_string())
    if (const auto& given = name->get_ref<const std::string&>(); given.size() <= kLongestName) manifest.name = given;
  const std::optional<std::vector<std::string>> os = stringsAt(json, "os");
  const std::optional<std::vector<std::string>> cpu = stringsAt(json, "cpu");
  // Testing os and cpu first keeps the dereferences valid.
  if (!os || !cpu || !names(*os, "darwin") || names(*os, "!darwin")) return manifest;
  for (const std::string& entry : *cpu) {
    const auto known = std::find_if(std::begin(kCpuNames), std::end(kCpuNames),
                                    [&](const CpuName& name) { return name.cpu == entry; });
    const bool held = std::any_of(manifest.architectures.begin(), manifest.architectures.end(),
                                  [&](const NpmArchitecture& a) { return a.cpu == entry; });
    // An exclusion counts wherever it stands, and a repeat adds nothing: ["x64", "arm64", "x64",
    // "!arm64"] gives only x86_64.
    if (known != std::end(kCpuNames) && !held && !names(*cpu, "!" + entry))
      manifest.architectures.push_back({std::string(known->architecture), entry});
  }
  return manifest;
}

}  // namespace obrelle
