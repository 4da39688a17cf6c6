/*
 * Turns the command line into either a filled ReportOptions or a single error message.
 * parseReportOptions goes through the arguments once, from left to right, sorting each into a
 * path, a switch or an option with a value, and stops at the first one it cannot accept.
 * Combinations that contradict each other are looked at only after the loop, so the order in which
 * options are given does not matter to them. Nothing here touches the file system: paths and file
 * names are kept as typed.
 */
#include "report/ReportOptions.h"

#include <cstdlib>
#include <utility>

namespace obrelle::report {

// One literal joined from many pieces, each of which needs its own "\n". It is kept by hand: a new
// option has to be added here as well as to switchNamed or parseReportOptions, and the limits and
// defaults it quotes are not derived from the code that applies them.
const char* const kUsage =
    "usage: obrelle-report [--json | --tree | --format FORMAT] [--output FILE]\n"
    "                      [--symbols | --no-symbol-check] [--no-signature-check]\n"
    "                      [--notarization] [--together] [--quiet]\n"
    "                      [--fail-on error|warning|never]\n"
    "                      [--tool-timeout SECONDS] [--sdk DIR | --no-sdk] [--arch NAME]\n"
    "                      [--ignore CODE[:GLOB]]... [--ignore-file FILE]...\n"
    "                      [--baseline FILE] [--write-baseline FILE]\n"
    "                      [--jobs N] [--recursive DIR]... PATH...\n"
    "       obrelle-report --explain CODE|all\n"
    "\n"
    "Inspects the Mach-O files, bundles and frameworks at PATH, each as a program of its own\n"
    "(its main executable), walks every library they load and reports what is wrong. An\n"
    "archive (zip, wheel, tar and its compressed forms, an installer package) stands for\n"
    "the programs in it, an installer package's payloads unpacked too. The files of a wheel\n"
    "or an npm package, in an archive or a --recursive folder, must hold what its tags or its\n"
    "package.json's cpu list promise.\n"
    "\n"
    "  --json                  print every record with every key as JSON, program by program\n"
    "  --tree                  print the dependency tree: each library under the file that\n"
    "                          loads it, in full at its first place, named at later ones;\n"
    "                          in colour on a terminal unless NO_COLOR is set\n"
    "  --format FORMAT         print the findings for a CI service: sarif (SARIF 2.1.0),\n"
    "                          github (workflow commands that annotate the files),\n"
    "                          codeclimate (a code quality report); json and text are\n"
    "                          --json and the default\n"
    "  --output FILE           write the report to FILE, whole or not at all, and only\n"
    "                          its counts to standard output\n"
    "  --symbols               list each file's imports and exports too (text and JSON)\n"
    "  --no-symbol-check       do not check that every imported symbol is exported where\n"
    "                          the loader looks for it (a faster walk)\n"
    "  --no-signature-check    do not check code signatures (unsigned arm64 code, files\n"
    "                          changed after signing, libraries a hardened runtime refuses)\n"
    "  --notarization          check every file for what the notary service refuses (the\n"
    "                          certificate, timestamp, hardened runtime, entitlements, SDK);\n"
    "                          done anyway when the main executable is signed with a\n"
    "                          Developer ID certificate\n"
    "  --together              walk every file as one program, the first the main\n"
    "                          executable (plug-ins checked with their host)\n"
    "  --recursive DIR         inspect the programs under DIR too, after the PATHs: the\n"
    "                          Mach-O files no other file there loads, and each bundle's\n"
    "                          main executable (links are not followed out of DIR; at\n"
    "                          most 16 folders deep and 20000 files)\n"
    "  --quiet                 show no progress (on a terminal, a run of more than about a\n"
    "                          second shows on stderr how many files are inspected)\n"
    "  --fail-on error         exit 1 when any file or library has an error (default)\n"
    "  --fail-on warning       exit 1 on warnings too\n"
    "  --fail-on never         exit 0 after any complete report\n"
    "  --tool-timeout SECONDS  end a run of the display tool after this long (default 60);\n"
    "                          the file's inspection then fails with an error\n"
    "  --sdk DIR               check system libraries against DIR, a macOS SDK or a copy of\n"
    "                          a Mac's system volume (default: $OBRELLE_SDK, else the SDK\n"
    "                          that xcrun --show-sdk-path names); without one, system\n"
    "                          libraries not on this machine are not checked\n"
    "  --no-sdk                take no SDK from xcrun as the system root\n"
    "  --arch NAME             check only the NAME slices (arm64, x86_64, ...); by default\n"
    "                          every architecture of the main executable, each on its own\n"
    "  --jobs N                inspect up to N files at once (default: one per core, at\n"
    "                          most three ahead of the walk with obrelle-otool as the tool;\n"
    "                          1: one after the other); the report is the same\n"
    "  --explain CODE          print why findings of CODE are raised, when they are\n"
    "                          harmless and how to fix them, and exit; all: every code\n"
    "  --ignore CODE[:GLOB]    accept the findings of CODE (on files whose path matches\n"
    "                          GLOB): they leave the counts and the exit status\n"
    "  --ignore-file FILE      read such rules from FILE, one \"CODE [GLOB]\" a line, #\n"
    "                          comments (default: ./.obrelle-ignore when it is there)\n"
    "  --write-baseline FILE   record this run's findings in FILE (JSON), each file by its\n"
    "                          path from FILE's folder\n"
    "  --baseline FILE         findings recorded in FILE are existing ones: shown, marked\n"
    "                          \"(in baseline)\", and out of the counts and the exit status\n"
    "  --help                  show this text and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "Findings show their codes: error[identity]: ... The exit status covers every program:\n"
    "0 clean, 1 findings as chosen by --fail-on, 2 usage error or a failed inspection (the\n"
    "other programs are still reported).\n";

// OBRELLE_VERSION has to expand to a string literal, since it is joined to its neighbours at
// compile time.
const char* const kVersionLine = "obrelle-report " OBRELLE_VERSION "\n";

namespace {

// The value of an option given as "--name value" or "--name=value"; none when it is missing.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, std::size_t& i,
                                       const std::string& name) {
  // The caller must have matched this argument with isOption under the same name; the substr below
  // relies on there being a "=" right after the name when the two differ.
  const std::string& a = arguments[i];
  // Skips the name and its "=": for "--jobs=4" the name has 6 characters, so the value starts at 7
  // and is "4". "--jobs=" gives an empty string, which is a value and not a missing one, so
  // callers that cannot use an empty value test for it themselves.
  if (a != name) return a.substr(name.size() + 1);
  if (i + 1 == arguments.size()) return std::nullopt;
  // Moves the caller's index too, so that its loop does not meet the value again as an argument.
  // The next argument is taken whatever it looks like, even with a leading dash.
  return arguments[++i];
}

// Seconds, whole or with a fraction, more than none and at most a day.
std::optional<std::chrono::milliseconds> parseSeconds(const std::string& text) {
  // strtod alone would also accept signs, exponents, hexadecimal, "inf" and "nan", as well as
  // leading blanks; letting only digits and points through keeps all of these out.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // Text such as "1.2.3" passes the character test, but strtod stops after "1.2", so end falls
  // short of the text's end. A lone "." converts nothing and fails the same way. The lower bound
  // keeps the result from rounding to zero milliseconds.
  if (end != text.c_str() + text.size() || !(seconds >= 0.001) || seconds > 86400) return std::nullopt;
  // Adding 0.5 before the cast rounds to the nearest millisecond instead of cutting off: 0.0016
  // seconds becomes 2.1 and then 2 ms. The upper bound of a day keeps the product far within long
  // long.
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
}

// The "=" is part of the prefix so that a longer name is not taken for a shorter one:
// "--ignore-file=x" does not match "--ignore". The order of the branches in parseReportOptions
// therefore does not matter for such pairs.
bool isOption(const std::string& a, const std::string& name) { return a == name || a.starts_with(name + "="); }

// The options that take no value: the one a names, or none.
bool* switchNamed(ReportOptions& options, const std::string& a) {
  // Pairs each spelling with a pointer to the member it sets, so a new switch needs just a row
  // here and its bool in ReportOptions. Two spellings may share a member, as the two for help do.
  const std::pair<const char*, bool ReportOptions::*> switches[] = {
      {"--help", &ReportOptions::help},
      {"-h", &ReportOptions::help},
      {"--version", &ReportOptions::version},
      {"--json", &ReportOptions::json},
      {"--tree", &ReportOptions::tree},
      {"--symbols", &ReportOptions::symbols},
      {"--no-symbol-check", &ReportOptions::noSymbolCheck},
      {"--no-signature-check", &ReportOptions::noSignatureCheck},
      {"--notarization", &ReportOptions::notarization},
      {"--signatures", &ReportOptions::signatures},
      {"--together", &ReportOptions::together},
      {"--quiet", &ReportOptions::quiet},
      {"--no-sdk", &ReportOptions::noSdk},
  };
  // Only the whole argument matches, so "--json=1" is no switch and is refused later as an unknown
  // option. The pointer returned leads into the caller's options and is good only as long as they
  // live.
  for (const auto& [name, member] : switches)
    if (a == name) return &(options.*member);
  return nullptr;
}

}  // namespace

// On failure the options are empty and the message is set; on success it is the other way round.
// An option that holds one value keeps the last one given, while paths, folders, ignore rules and
// ignore files add up in the order given.
ParsedOptions parseReportOptions(const std::vector<std::string>& arguments) {
  ReportOptions options;
  bool onlyPaths = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // The empty argument is tested before a[0] is read and counts as a path, as does a lone "-".
    // Once onlyPaths is set, everything is a path, even "--json" or a second "--".
    if (onlyPaths || a.empty() || a[0] != '-' || a == "-") {
      options.paths.push_back(a);
    } else if (a == "--") {
      onlyPaths = true;
    } else if (bool* flag = switchNamed(options, a)) {
      *flag = true;
    } else if (isOption(a, "--recursive")) {
      const auto value = optionValue(arguments, i, "--recursive");
      // An empty value is refused like a missing one, as "--recursive=" names no folder.
      if (!value || value->empty()) return {std::nullopt, "--recursive needs a folder"};
      options.folders.push_back(*value);
    } else if (isOption(a, "--fail-on")) {
      const auto value = optionValue(arguments, i, "--fail-on");
      // Only a missing value gets this message; an empty one, from "--fail-on=", falls through the
      // comparisons to the unknown-value message.
      if (!value) return {std::nullopt, "--fail-on needs a value: error, warning or never"};
      if (*value == "error")
        options.failOn = FailOn::Error;
      else if (*value == "warning")
        options.failOn = FailOn::Warning;
      else if (*value == "never")
        options.failOn = FailOn::Never;
      else
        return {std::nullopt, "unknown --fail-on value '" + *value + "': use error, warning or never"};
    } else if (isOption(a, "--tool-timeout")) {
      const auto value = optionValue(arguments, i, "--tool-timeout");
      if (!value) return {std::nullopt, "--tool-timeout needs a number of seconds"};
      const auto limit = parseSeconds(*value);
      // The range in the message repeats the bounds in parseSeconds and has to change with them.
      if (!limit) return {std::nullopt, "bad --tool-timeout value '" + *value + "': give seconds from 0.001 to 86400"};
      options.toolTimeout = *limit;
    } else if (isOption(a, "--jobs")) {
      const auto value = optionValue(arguments, i, "--jobs");
      if (!value) return {std::nullopt, "--jobs needs a number"};
      // The tests run in this order for a reason: with at most three characters, all digits,
      // std::stoi can neither throw nor overflow. "007" is accepted as 7, "0" and "999" pass the
      // first tests and fail the range, and "1000" is already too long.
      if (value->empty() || value->size() > 3 || value->find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(*value) < 1 || std::stoi(*value) > 256)
        return {std::nullopt, "bad --jobs value '" + *value + "': give a number from 1 to 256"};
      options.jobs = static_cast<unsigned>(std::stoi(*value));
    } else if (isOption(a, "--arch")) {
      const auto value = optionValue(arguments, i, "--arch");
      if (!value || value->empty()) return {std::nullopt, "--arch needs an architecture name"};
      // The value is known not to be empty, so its first character can be read. Refusing a leading
      // dash also catches a forgotten name: in "--arch --json" the switch would otherwise be taken
      // for the architecture.
      if (value->find_first_of(" /\t\n") != std::string::npos || (*value)[0] == '-')
        return {std::nullopt, "bad --arch value '" + *value + "'"};
      options.architecture = *value;
    } else if (isOption(a, "--explain")) {
      const auto value = optionValue(arguments, i, "--explain");
      if (!value || value->empty()) return {std::nullopt, "--explain needs a finding code"};
      options.explain = *value;
    } else if (isOption(a, "--ignore-file")) {
      const auto value = optionValue(arguments, i, "--ignore-file");
      if (!value || value->empty()) return {std::nullopt, "--ignore-file needs a file"};
      options.ignoreFiles.push_back(*value);
    } else if (isOption(a, "--ignore")) {
      const auto value = optionValue(arguments, i, "--ignore");
      // Only presence is checked here; the rule itself is kept as text, and ignoreRulesFor reads
      // it later together with the working folder.
      if (!value || value->empty()) return {std::nullopt, "--ignore needs a finding code, or CODE:GLOB"};
      options.ignores.push_back(*value);
    } else if (isOption(a, "--format")) {
      const auto value = optionValue(arguments, i, "--format");
      if (!value) return {std::nullopt, "--format needs a format: sarif, github, codeclimate, json or text"};
      // The three CI formats go into format, while "json" sets the same flag as --json and so
      // meets the same exclusions after the loop: "--format json --tree" is refused, "--format
      // json --json" is not. "text" sets nothing, being the default.
      if (*value == "sarif")
        options.format = FindingsFormat::Sarif;
      else if (*value == "github")
        options.format = FindingsFormat::Github;
      else if (*value == "codeclimate")
        options.format = FindingsFormat::CodeClimate;
      else if (*value == "json")
        options.json = true;
      else if (*value != "text")
        return {std::nullopt, "unknown --format value '" + *value + "': use sarif, github, codeclimate, json or text"};
    } else if (isOption(a, "--output")) {
      const auto value = optionValue(arguments, i, "--output");
      if (!value || value->empty()) return {std::nullopt, "--output needs a file"};
      options.output = *value;
    } else if (isOption(a, "--write-baseline")) {
      const auto value = optionValue(arguments, i, "--write-baseline");
      if (!value || value->empty()) return {std::nullopt, "--write-baseline needs a file"};
      options.writeBaseline = *value;
    } else if (isOption(a, "--baseline")) {
      const auto value = optionValue(arguments, i, "--baseline");
      if (!value || value->empty()) return {std::nullopt, "--baseline needs a file"};
      options.baseline = *value;
    } else if (isOption(a, "--sdk")) {
      const auto value = optionValue(arguments, i, "--sdk");
      if (!value || value->empty()) return {std::nullopt, "--sdk needs a folder"};
      options.systemRoot = *value;
    } else {
      // Also reached by a switch that was given a value and by any single-dash argument other than
      // "-h" and "-".
      return {std::nullopt, "unknown option '" + a + "'"};
    }
  }
  // These need no path and make the other options irrelevant, so they return before the checks
  // below. A bad argument anywhere on the line still wins, as the loop has already returned its
  // error by then.
  if (options.help || options.version || options.explain) return {options, {}};
  if (options.json && options.tree) return {std::nullopt, "--json and --tree exclude each other"};
  // Sees "--format json" followed by "--format sarif" as well, since the first has set the json
  // flag and the second the format.
  if (options.format != FindingsFormat::None && (options.json || options.tree))
    return {std::nullopt, "--format excludes --json and --tree"};
  // Both would be written in the same run, and one would replace the other. The names are compared
  // as typed.
  if (options.output && options.writeBaseline && *options.output == *options.writeBaseline)
    return {std::nullopt, "--output and --write-baseline name the same file"};
  // The one asks for more signature checks and the other for none, so neither is allowed to win
  // silently.
  if (options.notarization && options.noSignatureCheck)
    return {std::nullopt, "--notarization and --no-signature-check exclude each other"};
  // A --recursive folder is enough by itself; whether anything is found in it is not known yet.
  if (options.paths.empty() && options.folders.empty()) return {std::nullopt, "no path given"};
  return {options, {}};
}

}  // namespace obrelle::report
