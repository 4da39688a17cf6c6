#include "analysis/FindingIgnores.h"

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "foundation/CStringText.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

bool isKnownCode(std::string_view code) {
  return std::any_of(std::begin(code::kAll), std::end(code::kAll), [&](const char* c) { return code == c; });
}

// A glob as it is matched: relative ones with "/" are taken from folder.
std::string anchoredGlob(std::string_view glob, const std::string& folder) {
  // One that begins with "*" already reaches every folder; one that begins with "@" is an
  // install name, the key of a library that was not found.
  if (glob.empty() || glob.find('/') == std::string_view::npos || isAbsolutePath(glob) || glob.front() == '*' ||
      glob.front() == '@')
    return std::string(glob);
  while (glob.starts_with("./")) glob.remove_prefix(2);
  return absolutePathInFolder(glob, folder);
}

// Adds the rule, or says why it cannot be one.
void addRule(IgnoreRules& into, std::string_view code, std::string_view glob, const std::string& folder,
             const std::string& where) {
  if (!isKnownCode(code)) {
    into.errors.push_back(where + "unknown code '" + std::string(code) + "' (obrelle-report --explain all lists them)");
    return;
  }
  into.rules.push_back({std::string(code), anchoredGlob(glob, folder)});
}

// Moves the findings of one item that a rule accepts under "ignored"; returns how many.
std::size_t ignoreInItem(InfoDictionary& item, const std::string& path, const std::vector<IgnoreRule>& rules) {
  std::size_t moved = 0;
  for (const Severity severity : kFindingSeverities) {
    const std::vector<Finding> findings = findingsOf(item, severity);
    auto accepted = [&](const Finding& f) {
      return std::any_of(rules.begin(), rules.end(),
                         [&](const IgnoreRule& r) { return ignoreRuleMatches(r, f.code, path); });
    };
    if (std::none_of(findings.begin(), findings.end(), accepted)) continue;
    item.removeObjectForKey(severityKey(severity));
    item.removeObjectForKey(findingCodesKey(severity));
    for (const Finding& f : findings) {
      if (!accepted(f)) {
        addFinding(item, severity, f.code, f.text);
        continue;
      }
      InfoArrayRef ignored = item.arrayForKey(key::kIgnored);
      if (!ignored) {
        ignored = InfoArray::make();
        item.setObject(ignored, key::kIgnored);
      }
      auto entry = InfoDictionary::make();
      entry->setObject(std::string(severityKey(severity)), "severity");
      entry->setObject(f.code, "code");
      entry->setObject(f.text, "text");
      ignored->append(entry);
      ++moved;
    }
  }
  return moved;
}

}  // namespace

IgnoreRules ignoreRuleFromArgument(std::string_view argument, const std::string& folder) {
  IgnoreRules parsed;
  const std::size_t colon = argument.find(':');
  if (colon == std::string_view::npos)
    addRule(parsed, argument, {}, folder, "--ignore: ");
  else
    addRule(parsed, argument.substr(0, colon), argument.substr(colon + 1), folder, "--ignore: ");
  return parsed;
}

IgnoreRules ignoreRulesFromText(std::string_view text, const std::string& folder) {
  IgnoreRules parsed;
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    const auto codeEnd = std::find_if(line.begin(), line.end(), [](char c) { return isCSpace(c); });
    const std::string_view code = line.substr(0, static_cast<std::size_t>(codeEnd - line.begin()));
    const std::string_view glob = trimmed(line.substr(code.size()));
    addRule(parsed, code, glob, folder, "line " + std::to_string(lineNumber) + ": ");
  }
  return parsed;
}

IgnoreRules ignoreRulesFromFile(const std::string& path) {
  std::error_code isFolder;
  if (std::filesystem::is_directory(path, isFolder)) return {{}, {"cannot read " + path + ": it is a folder"}};
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (errno == ENOENT) return {};
    return {{}, {"cannot read " + path + ": " + std::strerror(errno)}};
  }
  std::ostringstream text;
  text << file.rdbuf();
  IgnoreRules parsed = ignoreRulesFromText(text.str(), stringByDeletingLastPathComponent(path));
  for (std::string& error : parsed.errors) error = path + ", " + error;
  return parsed;
}

bool ignoreRuleMatches(const IgnoreRule& rule, std::string_view code, const std::string& path) {
  if (rule.code != code) return false;
  if (rule.glob.empty()) return true;
  const std::string subject = rule.glob.find('/') == std::string::npos ? lastPathComponent(path) : path;
  return fnmatch(rule.glob.c_str(), subject.c_str(), 0) == 0;
}

std::size_t applyIgnoreRules(InfoDictionary& result, const std::vector<IgnoreRule>& rules) {
  if (rules.empty()) return 0;
  std::size_t moved = 0;
  for (const auto& [path, value] : result) {
    const InfoDictionaryRef record = value.dictionary();
    if (!record) continue;
    moved += ignoreInItem(*record, path, rules);
    if (const InfoArrayRef libraries = record->arrayForKey(key::kLibraries))
      for (const InfoValue& entry : *libraries)
        if (const InfoDictionaryRef e = entry.dictionary()) moved += ignoreInItem(*e, path, rules);
  }
  return moved;
}

std::string ignoreLineFor(std::string_view code, const std::string& path, const std::string& folder) {
  if (path.find_first_of("\n\r") != std::string::npos) return {};
  std::string shown = path;
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  if (!folder.empty() && shown.starts_with(prefix) && shown.size() > prefix.size()) shown.erase(0, prefix.size());
  // Escaped, so the line accepts this one file and no other that the glob would match.
  std::string glob;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const char c = shown[i];
    // Spaces at either end would be trimmed off the line; a bracket keeps them.
    if (isCSpace(static_cast<unsigned char>(c)) && (i == 0 || i + 1 == shown.size())) {
      glob += std::string("[") + c + "]";
      continue;
    }
    if (c == '*' || c == '?' || c == '[' || c == '\\') glob += '\\';
    glob += c;
  }
  // A file name alone would match that name in every folder: keep a "/" in the glob. An
  // install name (a library that was not found) stands as it is.
  if (glob.find('/') == std::string::npos && !glob.starts_with('@')) glob = "./" + glob;
  return std::string(code) + " " + glob;
}

std::string ignoreFileBeside(const std::string& path) {
  return stringByAppendingPathComponent(stringByDeletingLastPathComponent(path), kIgnoreFileName);
}

bool appendIgnoreLine(const std::string& path, const std::string& line, std::string* why) {
  // A last line without its line break would run into the new one.
  bool needsBreak = false;
  if (std::ifstream existing(path, std::ios::binary); existing && existing.seekg(-1, std::ios::end)) {
    char last = '\n';
    needsBreak = existing.get(last) && last != '\n';
  }
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (file) file << (needsBreak ? "\n" : "") << line << '\n';
  if (file.flush()) return true;
  if (why) *why = "cannot write " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace obrelle
