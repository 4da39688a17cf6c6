#include "report/ReportIgnores.h"

#include <filesystem>

#include "foundation/PathString.h"

namespace obrelle::report {

namespace {

void take(IgnoreRules& into, IgnoreRules&& from) {
  into.rules.insert(into.rules.end(), from.rules.begin(), from.rules.end());
  into.errors.insert(into.errors.end(), from.errors.begin(), from.errors.end());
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
    take(all, ignoreRulesFromFile(path));
  }
  return all;
}

}  // namespace obrelle::report
