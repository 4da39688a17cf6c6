#include "ReportOptions.h"

namespace obrelle::report {

const char* const kUsage =
    "usage: obrelle-report [--json] [--fail-on error|warning|never] PATH...\n"
    "\n"
    "Inspects the Mach-O files, bundles and frameworks at PATH (the first is the main\n"
    "executable), walks every library they load and reports what is wrong.\n"
    "\n"
    "  --json                  print every record with every key as JSON\n"
    "  --fail-on error         exit 1 when any file or library has an error (default)\n"
    "  --fail-on warning       exit 1 on warnings too\n"
    "  --fail-on never         exit 0 after any complete report\n"
    "  --help                  show this text\n"
    "\n"
    "Exit status: 0 clean, 1 findings as chosen by --fail-on, 2 usage error or failed inspection.\n";

ParsedOptions parseReportOptions(const std::vector<std::string>& arguments) {
  ReportOptions options;
  bool onlyPaths = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (onlyPaths || a.empty() || a[0] != '-' || a == "-") {
      options.paths.push_back(a);
    } else if (a == "--") {
      onlyPaths = true;
    } else if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--json") {
      options.json = true;
    } else if (a == "--fail-on" || a.starts_with("--fail-on=")) {
      std::string value;
      if (a == "--fail-on") {
        if (i + 1 == arguments.size()) return {std::nullopt, "--fail-on needs a value: error, warning or never"};
        value = arguments[++i];
      } else {
        value = a.substr(std::string("--fail-on=").size());
      }
      if (value == "error") options.failOn = FailOn::Error;
      else if (value == "warning") options.failOn = FailOn::Warning;
      else if (value == "never") options.failOn = FailOn::Never;
      else return {std::nullopt, "unknown --fail-on value '" + value + "': use error, warning or never"};
    } else {
      return {std::nullopt, "unknown option '" + a + "'"};
    }
  }
  if (!options.help && options.paths.empty()) return {std::nullopt, "no path given"};
  return {options, {}};
}

}  // namespace obrelle::report
