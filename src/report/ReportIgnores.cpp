#include "report/ReportIgnores.h"

#include <filesystem>

#include "foundation/PathString.h"

namespace obrelle::report {

namespace {

void take(IgnoreRules& into, IgnoreRules&& from) {
  into.rules.insert(into.rules.end(), from.rules.begin(), from.rules.end());
  into.errors.insert(into.errors.end(), from.errors.begin(), from.errors.end());
  into.skipped.insert(into.skipped.end(), from.skipped.begin(), from.skipped.end());
}

}  // namespace

IgnoreRules ignoreRulesFor(const ReportOptions& options, const std::string& workingFolder) {
  IgnoreRules all;
  for (const std::string& argument : options.ignores) take(all, ignoreRuleFromArgument(argument, workingFolder));
  if (options.ignoreFiles.empty()) {
    take(all, ignoreRulesFromFile(stringByAppendingPathComponent(workingFolder, kIgnoreFileName)));
    return all;
  }
  for (const std::string& file : options.ignoreFiles) {
    const std::string path = absolutePathInFolder(file, workingFolder);
    std::error_code ignored;
    // Named on purpose: a file that is not there is a mistake, not an empty list.
    if (!std::filesystem::exists(path, ignored)) {
      all.errors.push_back("no ignore file at " + file);
      continue;
    }
    IgnoreRules named = ignoreRulesFromFile(path);
    // Passing over a file the user named would leave its rules out unsaid.
    for (std::string& skipped : named.skipped) named.errors.push_back(std::move(skipped));
    named.skipped.clear();
    take(all, std::move(named));
  }
  return all;
}

}  // namespace obrelle::report
