// obrelle-report in a pipeline: the findings formats (SARIF, workflow commands, code quality),
// --output and baselines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "analysis/EndToEnd.h"
#include "foundation/Records.h"
#include "report/GithubReport.h"
#include "report/ReportOptions.h"
#include "report/ReportRun.h"

namespace obrelle::endtoend {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

std::string textOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The result of the run whose rule, file and level match; null when there is none.
const nlohmann::json* resultFor(const nlohmann::json& sarif, const std::string& rule, const std::string& uri,
                                const std::string& level) {
  for (const nlohmann::json& r : sarif["runs"][0]["results"])
    if (r["ruleId"] == rule && r["level"] == level &&
        r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] == uri)
      return &r;
  return nullptr;
}

class Pipeline : public EndToEnd {
 protected:
  // app in the scratch folder with a finding of each severity and one that a rule accepts:
  // an error (a missing library, three findings), a warning (libw.dylib is 644), a comment
  // (libv.dylib is another build than the one linked against) and libi.dylib, 644 too,
  // accepted with kIgnoreLibi.
  fs::path appWithEveryKind(const fs::path& folder) {
    const fs::path v = dylib("libv.dylib", "@loader_path/libv.dylib", {}, "2.0.0", "1.0.0");
    place(dylib("libv.dylib", "@loader_path/libv.dylib", {}, "3.0.0", "1.0.0"), folder / "libv.dylib");
    const fs::path w = dylib("libw.dylib", "@loader_path/libw.dylib");
    place(w, folder / "libw.dylib", static_cast<fs::perms>(0644));
    const fs::path i = dylib("libi.dylib", "@loader_path/libi.dylib");
    place(i, folder / "libi.dylib", static_cast<fs::perms>(0644));
    return place(executable("app", {v, w, i, dylib("libgone.dylib", kGone)}), folder / "app");
  }
  static constexpr const char* kGone = "/opt/obrelle-nowhere/libobrelle-gone.dylib";
  static constexpr const char* kIgnoreLibi = "--ignore=permissions:libi.dylib";
};

TEST_P(Pipeline, SarifHoldsRulesLevelsLocationsAndSuppressions) {
  appWithEveryKind("work");
  // A name that led nowhere is the key of its record: neither below the folder nor a path.
  place(executable("rpathed", {dylib("libnowhere.dylib", "@rpath/libnowhere.dylib")}), "work/rpathed");
  const ReportRun run =
      report({"--format", "sarif", kIgnoreLibi, "app", "rpathed"}, Stream::Out, {}, (dir_ / "work").string());
  EXPECT_EQ(run.status, 1);
  const nlohmann::json sarif = nlohmann::json::parse(run.text);
  if (const char* sample = std::getenv("OBRELLE_TEST_SARIF_SAMPLE")) std::ofstream(sample) << run.text;

  EXPECT_EQ(sarif["version"], "2.1.0");
  ASSERT_EQ(sarif["runs"].size(), 1u);
  const nlohmann::json& driver = sarif["runs"][0]["tool"]["driver"];
  EXPECT_EQ(driver["name"], "obrelle-report");
  EXPECT_EQ(driver["version"], OBRELLE_VERSION);
  ASSERT_EQ(driver["rules"].size(), std::size(code::kAll));
  std::map<std::string, std::string> levels;
  for (const nlohmann::json& rule : driver["rules"]) {
    levels[rule["id"]] = rule["defaultConfiguration"]["level"];
    EXPECT_FALSE(rule["shortDescription"]["text"].get<std::string>().empty()) << rule["id"];
    EXPECT_THAT(rule["fullDescription"]["text"].get<std::string>(),
                HasSubstr(rule["shortDescription"]["text"].get<std::string>()));
  }
  EXPECT_EQ(levels["missing-library"], "error");
  EXPECT_EQ(levels["permissions"], "warning");
  EXPECT_EQ(levels["version-differs"], "note");
  EXPECT_THAT(driver["rules"][1]["help"]["text"].get<std::string>(), HasSubstr("Fix: ship the library"));
  EXPECT_EQ(sarif["runs"][0]["originalUriBaseIds"]["%SRCROOT%"]["uri"], "file://" + (dir_ / "work").string() + "/");

  const nlohmann::json* error = resultFor(sarif, "missing-library", "app", "error");
  ASSERT_NE(error, nullptr) << run.text;
  EXPECT_EQ((*error)["locations"][0]["physicalLocation"]["artifactLocation"]["uriBaseId"], "%SRCROOT%");
  EXPECT_EQ(driver["rules"][(*error)["ruleIndex"].get<std::size_t>()]["id"], "missing-library");
  // The missing library's own record lies outside the working folder: an absolute file URI.
  const nlohmann::json* outside = resultFor(sarif, "missing-library", std::string("file://") + kGone, "error");
  ASSERT_NE(outside, nullptr) << run.text;
  EXPECT_FALSE(outside->at("locations")[0]["physicalLocation"]["artifactLocation"].contains("uriBaseId"));
  const nlohmann::json* unresolved = resultFor(sarif, "missing-library", "%40rpath/libnowhere.dylib", "error");
  ASSERT_NE(unresolved, nullptr) << run.text;
  EXPECT_FALSE(unresolved->at("locations")[0]["physicalLocation"]["artifactLocation"].contains("uriBaseId"));
  const nlohmann::json* warning = resultFor(sarif, "permissions", "libw.dylib", "warning");
  ASSERT_NE(warning, nullptr) << run.text;
  EXPECT_FALSE(warning->contains("suppressions"));
  // A library entry's finding names the library, as nothing beneath the file shows it.
  std::vector<std::string> notes;
  for (const nlohmann::json& r : sarif["runs"][0]["results"])
    if (r["ruleId"] == "version-differs" && r["level"] == "note") notes.push_back(r["message"]["text"]);
  EXPECT_THAT(notes, ::testing::UnorderedElementsAre("libv.dylib version:2.0.0 actual:3.0.0",
                                                     "@loader_path/libv.dylib: actual version:3.0.0"));
  const nlohmann::json* ignored = resultFor(sarif, "permissions", "libi.dylib", "warning");
  ASSERT_NE(ignored, nullptr) << run.text;
  EXPECT_EQ((*ignored)["suppressions"][0]["kind"], "external");
  // No baseline was given: no result says whether it is new.
  for (const nlohmann::json& r : sarif["runs"][0]["results"]) EXPECT_FALSE(r.contains("baselineState"));

  // Fingerprints tell the findings apart, and are the same for the same tree elsewhere.
  std::set<std::string> fingerprints;
  for (const nlohmann::json& r : sarif["runs"][0]["results"])
    fingerprints.insert(r["partialFingerprints"]["obrelleFinding/v1"].get<std::string>());
  EXPECT_EQ(fingerprints.size(), sarif["runs"][0]["results"].size());
  fs::copy(dir_ / "work", dir_ / "elsewhere", fs::copy_options::recursive);
  const nlohmann::json again = nlohmann::json::parse(
      report({"--format=sarif", kIgnoreLibi, "app", "rpathed"}, Stream::Out, {}, (dir_ / "elsewhere").string()).text);
  std::set<std::string> fingerprintsAgain;
  for (const nlohmann::json& r : again["runs"][0]["results"])
    fingerprintsAgain.insert(r["partialFingerprints"]["obrelleFinding/v1"].get<std::string>());
  EXPECT_EQ(fingerprintsAgain, fingerprints);
}

// The same findings as workflow commands and as a code quality report: each severity's own
// command and severity, the ignored finding left out, paths from the working folder.
TEST_P(Pipeline, GithubCommandsAndCodeQualityIssues) {
  appWithEveryKind("work");
  const std::string folder = (dir_ / "work").string();
  const ReportRun github = report({"--format", "github", kIgnoreLibi, "app"}, Stream::Out, {}, folder);
  EXPECT_EQ(github.status, 1);
  EXPECT_THAT(github.text, HasSubstr("::error file=app,title=missing-library::" + std::string(kGone) +
                                     " is not at its intended place\n"));
  EXPECT_THAT(github.text, HasSubstr("::warning file=libw.dylib,title=permissions::file permissions 644\n"));
  EXPECT_THAT(github.text,
              HasSubstr("::notice file=app,title=version-differs::@loader_path/libv.dylib: actual version:3.0.0\n"));
  EXPECT_THAT(github.text, Not(HasSubstr("libi.dylib,")));

  const ReportRun quality = report({"--format", "codeclimate", kIgnoreLibi, "app"}, Stream::Out, {}, folder);
  EXPECT_EQ(quality.status, 1);
  const nlohmann::json issues = nlohmann::json::parse(quality.text);
  ASSERT_TRUE(issues.is_array());
  std::map<std::string, std::string> severities;
  for (const nlohmann::json& issue : issues) {
    severities[issue["check_name"].get<std::string>() + " " + issue["location"]["path"].get<std::string>()] =
        issue["severity"];
    EXPECT_EQ(issue["location"]["lines"]["begin"], 1);
    EXPECT_EQ(issue["fingerprint"].get<std::string>().size(), 64u);
    EXPECT_FALSE(issue["description"].get<std::string>().empty());
  }
  EXPECT_EQ(severities["missing-library app"], "major");
  EXPECT_EQ(severities["missing-library " + std::string(kGone)], "major");
  EXPECT_EQ(severities["permissions libw.dylib"], "minor");
  EXPECT_EQ(severities["version-differs app"], "info");
  EXPECT_EQ(severities.count("permissions libi.dylib"), 0u);
}

TEST(GithubCommands, DataAndPropertiesAreEscaped) {
  const struct {
    std::string text, data, property;
  } cases[] = {
      {"plain text", "plain text", "plain text"},
      {"100%", "100%25", "100%25"},
      {"a\nb\r\nc", "a%0Ab%0D%0Ac", "a%0Ab%0D%0Ac"},
      {"/a,b/c:d", "/a,b/c:d", "/a%2Cb/c%3Ad"},
      {"%0A", "%250A", "%250A"},  // already an escape: it must read back as itself
      {"::error::", "::error::", "%3A%3Aerror%3A%3A"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(report::githubData(c.text), c.data);
    EXPECT_EQ(report::githubProperty(c.text), c.property);
  }
}

// A path that holds what ends a property or a command is escaped in both places it shows.
TEST_P(Pipeline, GithubCommandsEscapeTheNamesOfFiles) {
  const std::string name = "no,such:file%\nhere";
  const ReportRun run = report({"--format", "github", name}, Stream::Out, {}, dir_.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.text, "::error file=no%2Csuch%3Afile%25%0Ahere,title=input-not-found::no such file or folder " +
                          dir_.string() + "/no,such:file%25%0Ahere\n");
}

// --output: the report goes to the file, whole, the same bytes as on stdout; stdout keeps the
// counts. A run that reports nothing leaves the file as it was, and no temporary stays.
TEST_P(Pipeline, OutputWritesTheReportWholeAndKeepsTheCountsOnStdout) {
  appWithEveryKind("work");
  const std::string folder = (dir_ / "work").string();
  for (const std::vector<std::string>& format :
       {std::vector<std::string>{"--json"}, {"--format", "sarif"}, {"--format", "github"}, {}, {"--tree"}}) {
    SCOPED_TRACE(::testing::PrintToString(format));
    std::vector<std::string> arguments = format;
    arguments.push_back("app");
    const ReportRun onStdout = report(arguments, Stream::Out, {}, folder);
    arguments.insert(arguments.begin(), {"--output", "out/report"});
    fs::create_directories(dir_ / "work" / "out");
    const ReportRun toFile = report(arguments, Stream::Out, {}, folder);
    EXPECT_EQ(toFile.status, onStdout.status);
    EXPECT_EQ(toFile.text, "5 files, 3 errors, 2 warnings, 2 comments\n");
    EXPECT_EQ(textOf(dir_ / "work" / "out" / "report"), onStdout.text);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "work" / "out"), fs::directory_iterator()), 1);

  // The tool cannot be started: no program is reported, and the old report stays.
  std::ofstream(dir_ / "work" / "out" / "report") << "old\n";
  const ReportRun failed = report({"--output", "out/report", "app"}, Stream::Err,
                                  {"OBRELLE_OTOOL=" + (dir_ / "no-such-tool").string()}, folder);
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(textOf(dir_ / "work" / "out" / "report"), "old\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "work" / "out"), fs::directory_iterator()), 1);

  const ReportRun noFolder = report({"--output", "gone/report", "app"}, Stream::Err, {}, folder);
  EXPECT_EQ(noFolder.status, 2);
  EXPECT_THAT(noFolder.text, HasSubstr("cannot write --output " + folder + "/gone/report: No such file or directory"));
  const ReportRun aFolder = report({"--output", "out", "app"}, Stream::Err, {}, folder);
  EXPECT_EQ(aFolder.status, 2);
  EXPECT_THAT(aFolder.text, HasSubstr("cannot write --output " + folder + "/out: is a folder"));
}

// A baseline written and read back: every finding existing, shown as such, out of the counts
// and the status; one new finding fails the run again, and is the only one marked new.
TEST_P(Pipeline, ABaselineLeavesOnlyNewFindingsInTheCounts) {
  appWithEveryKind("work");
  const std::string folder = (dir_ / "work").string();
  const ReportRun written = report({"--write-baseline", "baseline.json", "app"}, Stream::Out, {}, folder);
  EXPECT_EQ(written.status, 1);
  const nlohmann::json baseline = nlohmann::json::parse(textOf(dir_ / "work" / "baseline.json"));
  ASSERT_EQ(baseline["findings"].size(), 7u) << baseline.dump(2);
  EXPECT_EQ(baseline["findings"][0]["file"], kGone);  // outside the baseline's folder: absolute

  const ReportRun text =
      report({"--baseline", "baseline.json", "--fail-on", "warning", "app"}, Stream::Out, {}, folder);
  EXPECT_EQ(text.status, 0) << text.text;
  EXPECT_THAT(text.text, HasSubstr("  error[missing-library]: " + std::string(kGone) +
                                   " is not at its intended place (in baseline)\n"));
  EXPECT_THAT(text.text, HasSubstr("5 files, 0 errors, 0 warnings, 0 comments, 7 in baseline\n"));
  const ReportRun tree = report({"--baseline", "baseline.json", "--tree", "app"}, Stream::Out, {}, folder);
  EXPECT_THAT(tree.text, HasSubstr("warning[permissions]: file permissions 644 (in baseline)\n"));

  // The JSON keeps them under "baseline", counts them there, and still matches the schema.
  const ReportRun json = report({"--json", "--baseline", "baseline.json", "app"}, Stream::Out, {}, folder);
  EXPECT_EQ(json.status, 0);
  const nlohmann::json parsed = nlohmann::json::parse(json.text);
  EXPECT_EQ(parsed["counts"]["baseline"], 7);
  EXPECT_EQ(parsed["programs"][0]["files"][folder + "/libw.dylib"]["baseline"][0]["code"], "permissions");
  std::ofstream(dir_ / "with-baseline.json") << json.text;
  const auto check = obrelle::testing::runCommand(
      {"python3", OBRELLE_TEST_SCHEMA_CHECK, OBRELLE_TEST_REPORT_SCHEMA, (dir_ / "with-baseline.json").string()});
  EXPECT_EQ(check.status, 0) << check.output;

  // One new finding: libv.dylib made 644 too.
  fs::permissions(dir_ / "work" / "libv.dylib", static_cast<fs::perms>(0644));
  const ReportRun grown =
      report({"--baseline", "baseline.json", "--fail-on", "warning", "app"}, Stream::Out, {}, folder);
  EXPECT_EQ(grown.status, 1);
  EXPECT_THAT(grown.text, HasSubstr("  warning[permissions]: file permissions 644\n"));
  EXPECT_THAT(grown.text, HasSubstr("5 files, 0 errors, 1 warning, 0 comments, 7 in baseline\n"));
  const nlohmann::json sarif = nlohmann::json::parse(
      report({"--format", "sarif", "--baseline", "baseline.json", "app"}, Stream::Out, {}, folder).text);
  std::map<std::string, int> states;
  for (const nlohmann::json& r : sarif["runs"][0]["results"]) ++states[r["baselineState"].get<std::string>()];
  EXPECT_EQ(states, (std::map<std::string, int>{{"new", 1}, {"unchanged", 7}}));
  // Workflow commands still annotate the existing findings, marked, at their own level.
  const ReportRun github = report({"--format", "github", "--baseline", "baseline.json", "--fail-on", "warning", "app"},
                                  Stream::Out, {}, folder);
  EXPECT_EQ(github.status, 1);
  EXPECT_THAT(github.text,
              HasSubstr("::warning file=libw.dylib,title=permissions::file permissions 644 (in baseline)\n"));
  EXPECT_THAT(github.text, HasSubstr("::warning file=libv.dylib,title=permissions::file permissions 644\n"));
}

// A baseline names each file by its path from the baseline's own folder, so one kept in a
// repository holds in another checkout, whatever the working folder; a changed text is new.
TEST_P(Pipeline, ABaselineMatchesFilesByTheirPathFromItsFolder) {
  appWithEveryKind("a");
  ASSERT_EQ(report({"--write-baseline", "a/baseline.json", "a/app"}, Stream::Out, {}, dir_.string()).status, 1);
  EXPECT_THAT(textOf(dir_ / "a" / "baseline.json"), HasSubstr("\"file\": \"libw.dylib\""));
  fs::copy(dir_ / "a", dir_ / "b", fs::copy_options::recursive);
  fs::create_directories(dir_ / "elsewhere");
  const std::string b = (dir_ / "b").string();
  const ReportRun copy =
      report({"--baseline", b + "/baseline.json", b + "/app"}, Stream::Out, {}, (dir_ / "elsewhere").string());
  EXPECT_EQ(copy.status, 0) << copy.text;
  EXPECT_THAT(copy.text, HasSubstr(", 7 in baseline\n"));

  // The same library with another version: its findings' texts change, so they are new.
  place(dylib("libv.dylib", "@loader_path/libv.dylib", {}, "4.0.0", "1.0.0"), "b/libv.dylib");
  const ReportRun changed = report({"--baseline", "b/baseline.json", "b/app"}, Stream::Out, {}, dir_.string());
  EXPECT_THAT(changed.text, HasSubstr(", 2 comments, 5 in baseline\n"));
}

TEST_P(Pipeline, ABaselineThatCannotBeReadIsAnError) {
  const fs::path app = place(executable("app", {}), "app");
  fs::create_directories(dir_ / "folder");
  std::ofstream(dir_ / "broken.json") << "{\"obrelleBaseline\": 1, \"findings\": [";
  std::ofstream(dir_ / "other.json") << "{\"programs\": []}";
  std::ofstream(dir_ / "newer.json") << "{\"obrelleBaseline\": 2, \"findings\": []}";
  std::ofstream(dir_ / "shape.json") << "{\"obrelleBaseline\": 1, \"findings\": [{\"code\": 3}]}";
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  const struct {
    std::string file, reason;
  } cases[] = {
      {"none.json", "No such file or directory"},
      {"folder", "not a regular file"},
      {"fifo", "not a regular file"},
      {"broken.json", "not valid JSON"},
      {"other.json", "not a baseline of obrelle-report (no \"obrelleBaseline\" and \"findings\")"},
      {"newer.json", "a baseline of version 2, which this obrelle-report cannot read"},
      {"shape.json", "finding 0 has no \"code\", \"file\" and \"text\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ReportRun run = report({"--baseline", c.file, app.string()}, Stream::Err, {}, dir_.string());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.text,
              "obrelle-report: cannot read the baseline " + (dir_ / c.file).string() + ": " + c.reason + "\n");
    EXPECT_THAT(report({"--baseline", c.file, app.string()}, Stream::Out, {}, dir_.string()).text, IsEmpty());
  }
}

TEST(PipelineOptions, BadValuesAreUsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--format", "xml", "/bin/sh"}, "unknown --format value 'xml': use sarif, github, codeclimate, json or text"},
      {{"/bin/sh", "--format"}, "--format needs a format: sarif, github, codeclimate, json or text"},
      {{"--format", "sarif", "--json", "/bin/sh"}, "--format excludes --json and --tree"},
      {{"--format=github", "--tree", "/bin/sh"}, "--format excludes --json and --tree"},
      {{"--format", "json", "--tree", "/bin/sh"}, "--json and --tree exclude each other"},
      {{"/bin/sh", "--output"}, "--output needs a file"},
      {{"--output=", "/bin/sh"}, "--output needs a file"},
      {{"/bin/sh", "--baseline"}, "--baseline needs a file"},
      {{"/bin/sh", "--write-baseline"}, "--write-baseline needs a file"},
      {{"--output", "a.json", "--write-baseline", "a.json", "/bin/sh"},
       "--output and --write-baseline name the same file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const ReportRun run = reportAsGiven(c.arguments, Stream::Err);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.text, HasSubstr("obrelle-report: " + c.error + "\n"));
    EXPECT_THAT(run.text, HasSubstr("usage: obrelle-report"));
  }
  // json and text are the renderings of old.
  EXPECT_TRUE(report::parseReportOptions({"--format", "json", "/bin/sh"}).options->json);
  EXPECT_EQ(report::parseReportOptions({"--format=text", "/bin/sh"}).options->format, report::FindingsFormat::None);
}

// What the README's pipeline section runs is what obrelle-report takes.
TEST(PipelineReadme, TheOptionsShownAreTheProgramsOwn) {
  const std::string readme = textOf(OBRELLE_TEST_README);
  const std::size_t start = readme.find("\n## In a pipeline\n");
  ASSERT_NE(start, std::string::npos);
  const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
  std::istringstream lines(section);
  std::size_t commands = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("obrelle-report --");
    if (at == std::string::npos) continue;
    std::istringstream words(line.substr(at + std::string("obrelle-report ").size()));
    std::vector<std::string> arguments;
    for (std::string word; words >> word;) arguments.push_back(word);
    SCOPED_TRACE(line);
    const report::ParsedOptions parsed = report::parseReportOptions(arguments);
    EXPECT_TRUE(parsed.options.has_value()) << parsed.error;
    ++commands;
  }
  EXPECT_GE(commands, 3u) << "the baseline, the GitHub workflow and the GitLab job";
}

INSTANTIATE_TEST_SUITE_P(Tools, Pipeline, ::testing::Values(Tool::InProcess), toolName);

}  // namespace
}  // namespace obrelle::endtoend
