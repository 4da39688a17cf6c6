// obrelle-report as a user runs it: options, exit statuses, the text and the JSON report.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "analysis/EndToEnd.h"
#include "foundation/DisplayText.h"
#include "foundation/FindingExplanations.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"
#include "report/ReportRun.h"
#include "support/SignatureBytes.h"
#include "support/TestSigning.h"

namespace obrelle::endtoend {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class Report : public EndToEnd {
 protected:
  // The report runs in its own process; it finds the tool, HOME and TZ in the environment
  // that SetUp prepared.

  // app -> @loader_path/libclean.dylib, every file where its name says, versions alike.
  fs::path cleanApp() {
    const fs::path lib = dylib("libclean.dylib", "@loader_path/libclean.dylib", {}, "2.0.0", "1.0.0");
    place(lib, "libclean.dylib");
    return place(executable("app", {lib}), "app");
  }
};

TEST_P(Report, UsageErrorsAndHelp) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    Stream stream;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, Stream::Out, "usage: obrelle-report"},
      {{"--version"}, 0, Stream::Out, "obrelle-report " OBRELLE_VERSION "\n"},
      {{"--json", "--version", "/bin/sh"}, 0, Stream::Out, "obrelle-report " OBRELLE_VERSION "\n"},
      {{}, 2, Stream::Err, "obrelle-report: no path given"},
      {{"--json"}, 2, Stream::Err, "obrelle-report: no path given"},
      {{"--bogus", "/bin/sh"}, 2, Stream::Err, "obrelle-report: unknown option '--bogus'"},
      {{"--fail-on", "sometimes", "/bin/sh"}, 2, Stream::Err, "unknown --fail-on value 'sometimes'"},
      {{"--fail-on"}, 2, Stream::Err, "--fail-on needs a value"},
      {{"--tool-timeout"}, 2, Stream::Err, "--tool-timeout needs a number of seconds"},
      {{"--tool-timeout", "0", "/bin/sh"}, 2, Stream::Err, "bad --tool-timeout value '0'"},
      {{"--tool-timeout=-5", "/bin/sh"}, 2, Stream::Err, "bad --tool-timeout value '-5'"},
      {{"--tool-timeout", "soon", "/bin/sh"}, 2, Stream::Err, "bad --tool-timeout value 'soon'"},
      {{"--tool-timeout", "1e9", "/bin/sh"}, 2, Stream::Err, "bad --tool-timeout value '1e9'"},
      {{"/bin/sh", "--sdk"}, 2, Stream::Err, "--sdk needs a folder"},
      {{"/bin/sh", "--arch"}, 2, Stream::Err, "--arch needs an architecture name"},
      {{"/bin/sh", "--jobs"}, 2, Stream::Err, "--jobs needs a number"},
      {{"--notarization", "--no-signature-check", "/bin/sh"},
       2,
       Stream::Err,
       "--notarization and --no-signature-check exclude each other"},
      {{"--jobs", "0", "/bin/sh"}, 2, Stream::Err, "bad --jobs value '0'"},
      {{"--jobs=many", "/bin/sh"}, 2, Stream::Err, "bad --jobs value 'many'"},
      {{"--arch", "-x", "/bin/sh"}, 2, Stream::Err, "bad --arch value '-x'"},
      {{"--json", "--tree", "/bin/sh"}, 2, Stream::Err, "--json and --tree exclude each other"},
      {{"--recursive"}, 2, Stream::Err, "--recursive needs a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const ReportRun run = reportAsGiven(c.arguments, c.stream);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(run.text, HasSubstr(c.text));
    // A usage error also prints the usage, and nothing at all goes to the other stream.
    if (c.status == 2) {
      EXPECT_THAT(run.text, HasSubstr("usage: obrelle-report"));
    }
    EXPECT_THAT(reportAsGiven(c.arguments, c.stream == Stream::Out ? Stream::Err : Stream::Out).text, IsEmpty());
  }
}

// The system root comes from --sdk, else from OBRELLE_SDK; without one, a system library
// that is not on this machine is a comment and the report is clean.
TEST_P(Report, SystemRootFromTheOptionOrTheEnvironment) {
  const std::string name = "/usr/lib/libobrelle-report.dylib";
  ASSERT_FALSE(fs::exists(name));
  const fs::path app = place(executable("app", {dylib("libobrelle-report.dylib", name)}), "app");
  const fs::path sdk = dir_ / "sdk";
  fs::create_directories(sdk / "usr/lib");
  std::ofstream(sdk / "usr/lib/libobrelle-report.tbd")
      << "--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos ]\ninstall-name: " << name
      << "\ncurrent-version: 3\ncompatibility-version: 2\n...\n";
  const fs::path emptySdk = dir_ / "empty-sdk";
  fs::create_directories(emptySdk / "usr/lib");

  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int status;
    std::string text;
  } cases[] = {
      {{app.string()}, {}, 0, "comment[system-not-checked]: system library, not on this machine: not checked"},
      {{"--sdk", sdk.string(), app.string()}, {}, 1, "warning[compatibility-mismatch]: compatibility mismatch 2.0.0"},
      {{app.string()},
       {"OBRELLE_SDK=" + sdk.string()},
       1,
       "found by system root stub at " + (sdk / "usr/lib/libobrelle-report.tbd").string()},
      {{"--sdk=" + emptySdk.string(), app.string()},
       {"OBRELLE_SDK=" + sdk.string()},
       1,
       "error[missing-library]: file not at it's intended place " + name + " (not in the system root)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::vector<std::string> arguments = {"--fail-on", "warning"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ReportRun result = report(arguments, Stream::Out, c.environment);
    EXPECT_EQ(result.status, c.status);
    EXPECT_THAT(result.text, HasSubstr(c.text));
  }

  const ReportRun missing = report({"--sdk", (dir_ / "no-such-sdk").string(), app.string()}, Stream::Err);
  EXPECT_EQ(missing.status, 2);
  EXPECT_THAT(missing.text, HasSubstr("no folder at " + (dir_ / "no-such-sdk").string()));
  // A folder with neither usr/lib nor System/Library would make every system library missing.
  const ReportRun notARoot = report({"--sdk", dir_.string(), app.string()}, Stream::Err);
  EXPECT_EQ(notARoot.status, 2);
  EXPECT_THAT(notARoot.text,
              HasSubstr(dir_.string() + " is no system root: a system root is a macOS SDK or a copy of "
                                        "a Mac's system volume, a folder that holds usr/lib or System/Library"));
}

// With no system root given, the SDK that xcrun names is one, and the text and tree reports
// say so first; --no-sdk, OBRELLE_SDK and an xcrun that gives no folder in time leave it out.
TEST_P(Report, SystemRootFromXcrunWhenNoneIsGiven) {
  if (GetParam() != Tool::InProcess) GTEST_SKIP() << "the system root does not depend on the display tool";
  const std::string name = "/usr/lib/libobrelle-report.dylib";
  ASSERT_FALSE(fs::exists(name));
  const fs::path app = place(executable("app", {dylib("libobrelle-report.dylib", name)}), "app");
  const fs::path sdk = dir_ / "MacOSX.sdk";
  fs::create_directories(sdk / "usr/lib");
  std::ofstream(sdk / "usr/lib/libobrelle-report.tbd")
      << "--- !tapi-tbd\ntbd-version: 4\ntargets: [ x86_64-macos ]\ninstall-name: " << name
      << "\ncurrent-version: 1\ncompatibility-version: 1\n...\n";
  const fs::path emptySdk = dir_ / "empty-sdk";
  fs::create_directories(emptySdk / "usr/lib");
  const std::string line = "system root: " + sdk.string() + " (from xcrun --show-sdk-path)\n";
  const std::string printsSdk = "echo '" + sdk.string() + "'";
  const std::string notChecked = "system library, not on this machine: not checked";

  const struct {
    std::string xcrun;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string firstLine;  // empty: no line names the system root
    std::string text;
  } cases[] = {
      {printsSdk, {}, {}, line, "found by system root stub at " + (sdk / "usr/lib/libobrelle-report.tbd").string()},
      {printsSdk, {"--tree"}, {}, line, "system root stub"},
      {printsSdk, {"--json"}, {}, "", "system root stub"},
      {printsSdk, {"--no-sdk"}, {}, "", notChecked},
      {printsSdk, {}, {"OBRELLE_SDK=" + emptySdk.string()}, "", "(not in the system root)"},
      {"echo '" + (dir_ / "gone.sdk").string() + "'", {}, {}, "", notChecked},
      {printsSdk + "; exit 1", {}, {}, "", notChecked},
      {"exec sleep 600", {}, {}, "", notChecked},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xcrun + " " + ::testing::PrintToString(c.arguments));
    const fs::path folder = dir_ / ("xcrun-" + std::to_string(n++));
    fs::create_directories(folder);
    std::ofstream(folder / "xcrun") << "#!/bin/sh\n" << c.xcrun << "\n";
    fs::permissions(folder / "xcrun", fs::perms::owner_all);
    std::vector<std::string> environment = c.environment;
    environment.push_back("PATH=" + folder.string() + ":" + std::getenv("PATH"));
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(app.string());
    const ReportRun result = report(arguments, Stream::Out, environment);
    EXPECT_THAT(result.text, HasSubstr(c.text));
    if (c.firstLine.empty())
      EXPECT_THAT(result.text, Not(HasSubstr("system root:")));
    else
      EXPECT_EQ(result.text.substr(0, c.firstLine.size()), c.firstLine);
    if (c.arguments == std::vector<std::string>{"--json"}) {
      EXPECT_TRUE(nlohmann::json::accept(result.text));
    }
  }
}

// Every architecture of a universal program by default, or the one --arch names.
TEST_P(Report, ArchitecturesToCheck) {
  if (GetParam() == Tool::Reference)
    GTEST_SKIP() << "the reference tool lists the slice of its own choice, whatever -arch says";
  auto build = [](const std::string& name, const std::string& target, const std::vector<fs::path>& libraries,
                  const std::string& installName) {
    obrelle::testing::FixtureRecipe recipe;
    recipe.name = name;
    recipe.target = target;
    recipe.libraries = libraries;
    recipe.kind =
        installName.empty() ? obrelle::testing::FixtureKind::Executable : obrelle::testing::FixtureKind::Dylib;
    recipe.installName = installName;
    recipe.source = installName.empty() ? "int main(void) { return 0; }\n" : "int f(void) { return 0; }\n";
    return obrelle::testing::buildFixture(recipe);
  };
  const fs::path lib =
      place(build("libintel.dylib", obrelle::testing::kIntel64, {}, "@loader_path/libintel.dylib"), "libintel.dylib");
  const fs::path app =
      place(obrelle::testing::buildUniversal("report-app", {build("app", obrelle::testing::kIntel64, {lib}, ""),
                                                            build("app", obrelle::testing::kArm64, {lib}, "")}),
            "app");
  const ReportRun all = report({app.string()}, Stream::Out);
  EXPECT_EQ(all.status, 1);
  EXPECT_THAT(all.text,
              HasSubstr("error[architecture-missing]: arm64: has no arm64 slice, which " + app.string() + " needs"));
  const ReportRun intel = report({"--arch", "x86_64", app.string()}, Stream::Out);
  EXPECT_EQ(intel.status, 0) << intel.text;
  const ReportRun arm = report({"--arch=arm64", app.string()}, Stream::Out);
  EXPECT_THAT(arm.text, HasSubstr("error[architecture-missing]: has no arm64 slice"));
}

// Signatures are checked when asked for: an arm64 program linked without one is an error
// then, with its code, in the text and in the JSON's record.
TEST_P(Report, SignaturesAreCheckedUnlessLeftOut) {
  obrelle::testing::FixtureRecipe recipe;
  recipe.name = "unsigned-app";
  recipe.target = obrelle::testing::kArm64;
  recipe.linkerDirectory = obrelle::testing::lld19Directory();
  recipe.extraArgs = {"-Wl,-no_adhoc_codesign"};
  recipe.libraries = {obrelle::testing::stubLibSystem(obrelle::testing::kArm64)};
  recipe.source = "int main(void) { return 0; }\n";
  const fs::path app = place(obrelle::testing::buildFixture(recipe), "app");
  const std::string finding = "error[unsigned]: no code signature: arm64 code is not started without one";
  EXPECT_THAT(reportAsGiven({"--no-signature-check", app.string()}, Stream::Out).text, Not(HasSubstr(finding)));
  // By default, and still with the option of the time when it was asked for.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--signatures"}}) {
    std::vector<std::string> withApp = arguments;
    withApp.push_back(app.string());
    const ReportRun checked = reportAsGiven(withApp, Stream::Out);
    EXPECT_EQ(checked.status, 1);
    EXPECT_THAT(checked.text, HasSubstr(finding));
  }
  // A universal file whose arm64 slice the linker signed and whose Intel slice is not signed.
  const fs::path intel = place(executable("intel-app", {obrelle::testing::stubLibSystem()}), "intel-app");
  recipe.extraArgs.clear();
  const fs::path both =
      place(obrelle::testing::buildUniversal("both-app", {obrelle::testing::buildFixture(recipe), intel}), "both-app");
  const ReportRun json = reportAsGiven({"--symbols", "--json", app.string(), both.string()}, Stream::Out);
  const nlohmann::json parsed = nlohmann::json::parse(json.text);
  EXPECT_EQ(parsed["programs"][0]["files"][app.string()]["signature"]["kind"], "unsigned");
  const nlohmann::json& universal = parsed["programs"][1]["files"][both.string()];
  if (GetParam() != Tool::Reference) {  // which slices it lists is its own choice
    EXPECT_EQ(universal["signature"]["summary"], "arm64 linker-signed, x86_64 unsigned") << json.text;
    EXPECT_EQ(universal["slices"]["x86_64"]["signature"]["kind"], "unsigned") << json.text;
  }
  // The schema knows the signature, the imports and the exports.
  const fs::path written = dir_ / "signed-report.json";
  std::ofstream(written) << json.text;
  const auto check = obrelle::testing::runCommand(
      {"python3", OBRELLE_TEST_SCHEMA_CHECK, OBRELLE_TEST_REPORT_SCHEMA, written.string()});
  EXPECT_EQ(check.status, 0) << check.output;
}

// The notarization checks: asked for on code the linker signed; by themselves on code signed
// with a certificate named and marked as a Developer ID one, whose chain the program, which
// trusts Apple's root alone, does not verify. The JSON names the signer and stays valid.
TEST_P(Report, NotarizationChecksWhenAskedOrForDeveloperId) {
  const fs::path fixture = obrelle::testing::arm64Fixture("notarized-app", obrelle::testing::FixtureKind::Executable);
  const fs::path linked = place(fixture, "linked/app");
  EXPECT_THAT(reportAsGiven({linked.string()}, Stream::Out).text, Not(HasSubstr("notarization")));
  const ReportRun asked = reportAsGiven({"--notarization", linked.string()}, Stream::Out);
  EXPECT_EQ(asked.status, 1);
  EXPECT_THAT(asked.text, HasSubstr("error[notarization-certificate]: not signed with a valid Developer ID "
                                    "certificate: only linker-signed\n"));
  EXPECT_THAT(asked.text, HasSubstr("error[notarization-timestamp]: the signature has no secure timestamp\n"));
  EXPECT_THAT(asked.text,
              HasSubstr("error[notarization-hardened-runtime]: an executable without the hardened runtime\n"));

  obrelle::testing::SignatureRecipe signing;
  signing.flags = 0x10000;
  signing.identifier = "com.example.app";
  signing.team = "TESTTEAM01";
  signing.signCms = [](std::span<const unsigned char> directory) {
    return obrelle::testing::testCmsSignature({}, directory);
  };
  const fs::path developerId = dir_ / "developer-id" / "app";
  fs::create_directories(developerId.parent_path());
  obrelle::testing::writeBytes(developerId, obrelle::testing::resigned(obrelle::testing::readBytes(fixture), signing));
  fs::permissions(developerId, static_cast<fs::perms>(0755));
  const ReportRun text = reportAsGiven({developerId.string()}, Stream::Out);
  EXPECT_THAT(text.text, HasSubstr("error[notarization-certificate]: not signed with a valid Developer ID certificate: "
                                   "the certificate chain of Developer ID Application: Test Team (TESTTEAM01) does "
                                   "not verify: it does not lead to Apple's root certificate\n"));
  const ReportRun json = reportAsGiven({"--json", developerId.string()}, Stream::Out);
  const nlohmann::json parsed = nlohmann::json::parse(json.text);
  const nlohmann::json& signature = parsed["programs"][0]["files"][developerId.string()]["signature"];
  EXPECT_EQ(signature["authority"], "Developer ID Application: Test Team (TESTTEAM01)");
  EXPECT_EQ(signature["summary"], "Developer ID Application: Test Team (TESTTEAM01)");
  EXPECT_EQ(signature["chainVerified"], false);
  // The test's timestamp authority does not lead to Apple's root either.
  EXPECT_FALSE(signature.contains("timestamp")) << signature.dump();
  EXPECT_TRUE(signature.contains("signingTime")) << signature.dump();
  EXPECT_THAT(text.text, HasSubstr("error[notarization-timestamp]: no secure timestamp: the timestamp authority's "
                                   "certificate does not verify: it does not lead to Apple's root certificate\n"));
  const fs::path written = dir_ / "notarization-report.json";
  std::ofstream(written) << json.text;
  const auto check = obrelle::testing::runCommand(
      {"python3", OBRELLE_TEST_SCHEMA_CHECK, OBRELLE_TEST_REPORT_SCHEMA, written.string()});
  EXPECT_EQ(check.status, 0) << check.output;
}

// An arm64 library libNAME.dylib exporting NAME(), linked and signed ad hoc by lld-19, found
// beside the files that load it.
obrelle::testing::FixtureRecipe signedArm64Dylib(const std::string& name) {
  obrelle::testing::FixtureRecipe recipe;
  recipe.target = obrelle::testing::kArm64;
  recipe.linkerDirectory = obrelle::testing::lld19Directory();
  recipe.libraries = {obrelle::testing::stubLibSystem(obrelle::testing::kArm64)};
  recipe.name = "lib" + name + ".dylib";
  recipe.kind = obrelle::testing::FixtureKind::Dylib;
  recipe.installName = "@loader_path/lib" + name + ".dylib";
  recipe.source = "int " + name + "(void) { return 1; }\n";
  return recipe;
}

// What a team's hardened runtime refuses and notarization wants, and a file changed after the
// linker signed it, each a program of its own, as the report names them with their codes.
TEST_P(Report, SignatureFindingsWithTheirCodes) {
  obrelle::testing::FixtureRecipe recipe = signedArm64Dylib("adhoc");
  const fs::path library = place(obrelle::testing::buildFixture(recipe), "team/libadhoc.dylib");
  recipe.name = "team-app";
  recipe.kind = obrelle::testing::FixtureKind::Executable;
  recipe.installName.clear();
  recipe.libraries.push_back(library);
  recipe.source = "int adhoc(void);\nint main(void) { return adhoc(); }\n";
  obrelle::testing::SignatureRecipe signing;
  signing.flags = 0x10000;  // the hardened runtime
  signing.team = "ABCDE12345";
  signing.entitlements = obrelle::testing::entitlementsXml({"com.apple.security.get-task-allow"});
  const fs::path app = dir_ / "team" / "app";
  obrelle::testing::writeBytes(
      app, obrelle::testing::resigned(obrelle::testing::readBytes(obrelle::testing::buildFixture(recipe)), signing));
  fs::permissions(app, static_cast<fs::perms>(0755));

  recipe.name = "changed-app";
  recipe.libraries.pop_back();
  recipe.source = "int main(void) { return 0; }\n";
  const fs::path changed = dir_ / "changed" / "app";
  fs::create_directories(changed.parent_path());
  obrelle::testing::writeBytes(changed, obrelle::testing::withFirstPageChanged(
                                            obrelle::testing::readBytes(obrelle::testing::buildFixture(recipe))));
  fs::permissions(changed, static_cast<fs::perms>(0755));

  const ReportRun run = reportAsGiven({app.string(), changed.string()}, Stream::Out);
  EXPECT_EQ(run.status, 1);
  for (const std::string& line :
       {"error[library-validation]: signed ad hoc; " + app.string() +
            ", team ABCDE12345 with the hardened runtime, does not load it",
        "warning[not-team-signed]: signed ad hoc: notarization requires every executable of " + app.string() +
            " to carry its team's signature",
        std::string("warning[get-task-allow]: has the get-task-allow entitlement: notarization refuses it, and it "
                    "lets other programs debug it"),
        std::string("error[changed-after-signing]: changed after signing: 1 of ")})
    EXPECT_THAT(run.text, HasSubstr(line));
}

// A library that programs of one run load is checked once for the run, and judged in each
// program: changed after signing in all, refused only where the program's signature demands it,
// and missing a symbol only for the program that imports it.
TEST_P(Report, ProgramsSharingALibraryEachJudgeIt) {
  obrelle::testing::FixtureRecipe recipe = signedArm64Dylib("shared");
  const fs::path built = obrelle::testing::buildFixture(recipe);
  const fs::path library = dir_ / "shared" / "libshared.dylib";
  fs::create_directories(library.parent_path());
  obrelle::testing::writeBytes(library, obrelle::testing::withFirstPageChanged(obrelle::testing::readBytes(built)));
  recipe.kind = obrelle::testing::FixtureKind::Executable;
  recipe.installName.clear();
  recipe.libraries.push_back(built);
  recipe.source = "int shared(void);\nint main(void) { return shared(); }\n";
  recipe.name = "plain-app";
  const fs::path plain = place(obrelle::testing::buildFixture(recipe), "shared/plain");
  recipe.name = "team-app";
  obrelle::testing::SignatureRecipe signing;
  signing.flags = 0x10000;  // the hardened runtime
  signing.team = "ABCDE12345";
  const fs::path team = dir_ / "shared" / "team";
  obrelle::testing::writeBytes(
      team, obrelle::testing::resigned(obrelle::testing::readBytes(obrelle::testing::buildFixture(recipe)), signing));
  fs::permissions(team, static_cast<fs::perms>(0755));
  // Linked against a build of the library that had gone() too.
  obrelle::testing::FixtureRecipe richer = signedArm64Dylib("shared");
  richer.source += "int gone(void) { return 2; }\n";
  recipe.libraries.back() = obrelle::testing::buildFixture(richer);
  recipe.name = "needy-app";
  recipe.source = "int gone(void);\nint main(void) { return gone(); }\n";
  const fs::path needy = place(obrelle::testing::buildFixture(recipe), "shared/needy");

  const ReportRun run = reportAsGiven({team.string(), plain.string(), needy.string()}, Stream::Out);
  EXPECT_EQ(run.status, 1);
  // Each program's section, from its heading to the next.
  std::vector<std::string> sections;
  for (std::size_t at = run.text.find("program "); at != std::string::npos;) {
    const std::size_t next = run.text.find("\nprogram ", at + 1);
    sections.push_back(run.text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next == std::string::npos ? next : next + 1;
  }
  ASSERT_EQ(sections.size(), 3u) << run.text;
  const std::string refused = "error[library-validation]: signed ad hoc; " + team.string();
  EXPECT_THAT(sections[0], HasSubstr(refused));
  EXPECT_THAT(sections[1], Not(HasSubstr("library-validation")));
  EXPECT_THAT(sections[2], HasSubstr("error[symbol-missing]: "));
  EXPECT_THAT(sections[2], HasSubstr("gone"));
  for (std::size_t i : {0u, 1u}) EXPECT_THAT(sections[i], Not(HasSubstr("symbol-missing"))) << sections[i];
  for (const std::string& section : sections)
    EXPECT_THAT(section, HasSubstr("error[changed-after-signing]: changed after signing: 1 of ")) << section;
}

TEST_P(Report, ExitStatusFollowsTheFindingsAndFailOn) {
  const fs::path clean = cleanApp();
  const fs::path warnedLib = dylib("libwarned.dylib", "@loader_path/libwarned.dylib");
  const fs::path warned = place(executable("warned", {warnedLib}), "warned");
  place(warnedLib, "libwarned.dylib", static_cast<fs::perms>(0644));
  const fs::path failed =
      place(executable("failed", {dylib("libgone.dylib", "/opt/obrelle-nowhere/libobrelle-gone.dylib")}), "failed");

  struct Case {
    std::vector<fs::path> paths;
    std::vector<std::string> options;
    int status;
  };
  const std::vector<Case> cases = {
      {{clean}, {}, 0},
      {{clean}, {"--fail-on", "warning"}, 0},
      {{warned}, {}, 0},
      {{warned}, {"--fail-on", "warning"}, 1},
      {{warned}, {"--fail-on=never"}, 0},
      {{failed}, {}, 1},
      {{failed}, {"--fail-on", "error"}, 1},
      {{failed}, {"--fail-on", "never"}, 0},
      {{failed}, {"--fail-on", "warning"}, 1},
      // Several programs: the status covers them all, whichever holds the finding.
      {{clean, warned}, {}, 0},
      {{clean, warned}, {"--fail-on", "warning"}, 1},
      {{warned, clean}, {"--fail-on", "warning"}, 1},
      {{clean, failed}, {}, 1},
      {{failed, clean}, {}, 1},
      {{clean, failed}, {"--fail-on", "never"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    for (const fs::path& path : c.paths) arguments.push_back(path.string());
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ReportRun run = report(arguments, Stream::Out);
    EXPECT_EQ(run.status, c.status) << run.text;
    EXPECT_THAT(run.text, HasSubstr(" files, ")) << "a complete report comes before the status";
  }
}

TEST_P(Report, FailedInspectionExitsTwoWithTheReason) {
  const fs::path app = cleanApp();
  const ReportRun missingTool =
      report({app.string()}, Stream::Err, {"OBRELLE_OTOOL=" + (dir_ / "no-such-tool").string()});
  EXPECT_EQ(missingTool.status, 2);
  EXPECT_THAT(missingTool.text, HasSubstr((dir_ / "no-such-tool").string()));

  // A tool whose library listing has a line without a name.
  const fs::path fake = dir_ / "fake-otool";
  std::ofstream(fake) << "#!/bin/sh\ncase \"$1\" in\n"
                         "  -L) printf '%s:\\n\\t(compatibility version 1.0.0, current version 1.0.0)\\n' \"$2\" ;;\n"
                         "  *) exec '"
                      << toolPath(GetParam()) << "' \"$@\" ;;\nesac\n";
  fs::permissions(fake, fs::perms::owner_all);
  const ReportRun unreadable = report({app.string()}, Stream::Err, {"OBRELLE_OTOOL=" + fake.string()});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.text, "obrelle-report: otool has changed it's output format\n");
  EXPECT_THAT(report({app.string()}, Stream::Out, {"OBRELLE_OTOOL=" + fake.string()}).text, IsEmpty());
}

// A path given that does not exist is the user's to check, not a library that the loader
// missed: it has a code and an explanation of its own.
TEST_P(Report, APathThatDoesNotExistIsNoMissingLibrary) {
  const std::string gone = (dir_ / "no-such-app").string();
  const ReportRun text = report({gone}, Stream::Out);
  EXPECT_EQ(text.status, 1);
  EXPECT_THAT(text.text, HasSubstr("  error[input-not-found]: no such file or folder " + gone + "\n"));
  EXPECT_THAT(text.text, Not(HasSubstr("missing-library")));
  const nlohmann::json json = nlohmann::json::parse(report({"--json", gone}, Stream::Out).text);
  EXPECT_EQ(json["programs"][0]["files"][gone]["errorCodes"], "input-not-found");
  EXPECT_THAT(report({"--explain", "input-not-found"}, Stream::Out).text,
              HasSubstr("The path you gave does not exist"));
}

// A program that cannot be inspected is named on stderr; the others are still reported,
// and the run ends with status 2.
TEST_P(Report, AFailedProgramLeavesTheOthersReported) {
  const fs::path app = cleanApp();
  const fs::path broken = place(app, "broken");
  // A tool whose library listing of "broken" alone has a line without a name.
  const fs::path fake = dir_ / "fake-otool";
  std::ofstream(fake) << "#!/bin/sh\nfor last; do :; done\ncase \"$1:$last\" in\n"
                         "  -L:*/broken) printf '%s:\\n\\t(compatibility version 1.0.0, current version 1.0.0)\\n' "
                         "\"$last\" ;;\n"
                         "  *) exec '"
                      << toolPath(GetParam()) << "' \"$@\" ;;\nesac\n";
  fs::permissions(fake, fs::perms::owner_all);
  const std::vector<std::string> environment = {"OBRELLE_OTOOL=" + fake.string()};

  const ReportRun errors = report({broken.string(), app.string()}, Stream::Err, environment);
  EXPECT_EQ(errors.status, 2);
  EXPECT_EQ(errors.text, "obrelle-report: " + broken.string() + ": otool has changed it's output format\n");
  const ReportRun text = report({broken.string(), app.string()}, Stream::Out, environment);
  EXPECT_EQ(text.text, "program " + app.string() + "\napp  " + app.string() +
                           "\n"
                           "    @loader_path/libclean.dylib (compatibility version 1.0.0, current version 2.0.0)\n"
                           "      found by @loader_path at " +
                           (dir_ / "libclean.dylib").string() + "\nlibclean.dylib  " +
                           (dir_ / "libclean.dylib").string() +
                           "\n2 files, 0 errors, 0 warnings, 0 comments\n"
                           "\n1 program, 2 files, 0 errors, 0 warnings, 0 comments\n");
  const ReportRun json = report({"--json", app.string(), broken.string()}, Stream::Out, environment);
  EXPECT_EQ(json.status, 2);
  const nlohmann::json parsed = nlohmann::json::parse(json.text);
  ASSERT_EQ(parsed["programs"].size(), 1u);
  EXPECT_EQ(parsed["programs"][0]["mainExecutable"], app.string());
}

// --tool-timeout reaches the runs: a tool that hangs on the app's "-L" gives an error finding
// naming the option and the limit, and the report is complete.
TEST_P(Report, ToolTimeoutEndsAHungRunWithAFinding) {
  const fs::path app = cleanApp();
  const fs::path slow = dir_ / "slow-otool";
  std::ofstream(slow) << "#!/bin/sh\n[ \"$1\" = -L ] && exec sleep 600\nexec '" << toolPath(GetParam()) << "' \"$@\"\n";
  fs::permissions(slow, fs::perms::owner_all);
  // Long enough for every other run on a loaded machine; a fraction, to show it is read.
  const ReportRun run =
      report({"--tool-timeout", "2.5", app.string()}, Stream::Out, {"OBRELLE_OTOOL=" + slow.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.text, HasSubstr("  error[listing-incomplete]: slow-otool -L did not finish within 2.5 s\n"));
}

TEST_P(Report, AReportThatCannotBeWrittenIsNoSuccess) {
  const fs::path app = cleanApp();
  const auto run = obrelle::testing::runCommand(
      {"sh", "-c", "exec \"$0\" \"$1\" 2>&1 >/dev/full", OBRELLE_TEST_REPORT, app.string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.output, HasSubstr("obrelle-report: could not write the report: No space left on device"));
}

TEST_P(Report, TextReportOrderFindingsAndCounts) {
  const fs::path one = dylib("libdup.dylib", "@loader_path/one/libdup.dylib");
  const fs::path two =
      dylib("libdup.dylib", "@loader_path/two/libdup.dylib", {}, "1.0.0", "1.0.0", "int other(void) { return 0; }\n");
  const fs::path app = place(
      executable("Zapp", {two, one, dylib("libgone.dylib", "/opt/obrelle-nowhere/libobrelle-gone.dylib")}), "Zapp");
  place(one, "one/libdup.dylib");
  place(two, "two/libdup.dylib");

  // A relative path means the shell's working folder, as a dropped path would be absolute.
  const ReportRun run = report({"Zapp"}, Stream::Out, {}, dir_.string());
  EXPECT_EQ(run.status, 1);
  const std::string gone = "/opt/obrelle-nowhere/libobrelle-gone.dylib";
  const std::string expected =
      "Zapp  " + app.string() +
      "\n"
      "  error[missing-library]: " +
      gone +
      " is not at its intended place\n"
      "    @loader_path/two/libdup.dylib (compatibility version 1.0.0, current version 1.0.0)\n"
      "      found by @loader_path at " +
      (dir_ / "two/libdup.dylib").string() +
      "\n"
      "    @loader_path/one/libdup.dylib (compatibility version 1.0.0, current version 1.0.0)\n"
      "      found by @loader_path at " +
      (dir_ / "one/libdup.dylib").string() +
      "\n"
      "    " +
      gone +
      " (compatibility version 1.0.0, current version 1.0.0)\n"
      "      tried: " +
      gone +
      "\n"
      "      error[missing-library]: Is not at its intended place " +
      gone +
      "\n"
      "libdup.dylib  " +
      (dir_ / "one/libdup.dylib").string() +
      "\n"
      "libdup.dylib  " +
      (dir_ / "two/libdup.dylib").string() +
      "\n"
      "  error[duplicate-library]: duplicate library " +
      (dir_ / "one/libdup.dylib").string() +
      "\n"
      "libobrelle-gone.dylib  " +
      gone +
      "\n"
      "  error[missing-library]: file not at it's intended place " +
      gone +
      "\n"
      "4 files, 4 errors, 0 warnings, 0 comments\n";
  EXPECT_EQ(run.text, expected);
}

// The tree: each library under the file that loads it, in full at its first place and
// named at later ones; colours only on a terminal without NO_COLOR.
TEST_P(Report, TreeShowsEachLibraryUnderItsLoaderOnceInFull) {
  const fs::path base = dylib("libbase.dylib", "@loader_path/libbase.dylib", {}, "1.0.0", "1.0.0");
  const fs::path mid = dylib("libmid.dylib", "@loader_path/libmid.dylib", {base});
  const fs::path gone = dylib("libgone.dylib", "/opt/obrelle-nowhere/libobrelle-gone.dylib");
  const fs::path app = place(executable("app", {mid, base, gone}), "app");
  place(mid, "libmid.dylib");
  place(base, "libbase.dylib");
  const std::string goneName = "/opt/obrelle-nowhere/libobrelle-gone.dylib";
  const std::string expected = app.string() +
                               "\n"
                               "│ error[missing-library]: " +
                               goneName +
                               " is not at its intended place\n"
                               "├── @loader_path/libmid.dylib\n"
                               "│   │ found by @loader_path at " +
                               (dir_ / "libmid.dylib").string() +
                               "\n"
                               "│   └── @loader_path/libbase.dylib\n"
                               "│         found by @loader_path at " +
                               (dir_ / "libbase.dylib").string() +
                               "\n"
                               "├── @loader_path/libbase.dylib (shown above)\n"
                               "└── " +
                               goneName +
                               "\n"
                               "      tried: " +
                               goneName +
                               "\n"
                               "      error[missing-library]: Is not at its intended place " +
                               goneName +
                               "\n"
                               "      error[missing-library]: file not at it's intended place " +
                               goneName +
                               "\n"
                               "4 files, 3 errors, 0 warnings, 0 comments\n";
  const ReportRun run = report({"--tree", "app"}, Stream::Out, {}, dir_.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.text, expected);

  // On a terminal, the findings take their severity's colour; NO_COLOR turns it off.
  const std::string command = "'" + std::string(OBRELLE_TEST_REPORT) + "' --tree '" + app.string() + "'";
  const auto onTerminal = obrelle::testing::runCommand({"script", "-qec", command, "/dev/null"}, {"NO_COLOR="});
  EXPECT_THAT(onTerminal.output, HasSubstr("\x1b[1;31merror[missing-library]: Is not at its intended place"));
  const auto noColour = obrelle::testing::runCommand({"script", "-qec", command, "/dev/null"}, {"NO_COLOR=1"});
  EXPECT_THAT(noColour.output, HasSubstr("error[missing-library]: Is not at its intended place"));
  EXPECT_EQ(noColour.output.find('\x1b'), std::string::npos);
}

// --recursive adds the Mach-O files under a folder, links kept inside it and other files
// passed over, each a program of its own; a file named as a PATH too is walked once.
TEST_P(Report, RecursiveInspectsTheMachOFilesUnderAFolder) {
  const fs::path lib = dylib("libclean.dylib", "@loader_path/libclean.dylib");
  const fs::path app = place(executable("app", {lib}), "scanned/bin/app");
  const fs::path placedLib = place(lib, "scanned/bin/libclean.dylib");
  std::ofstream(dir_ / "scanned/README") << "not a program\n";
  place(executable("outside", {}), "elsewhere/outside");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "scanned/link-out");

  // The library is checked inside the program that loads it, not again on its own.
  const std::string expected = "app  " + app.string() +
                               "\n"
                               "    @loader_path/libclean.dylib (compatibility version 1.0.0, current version 1.0.0)\n"
                               "      found by @loader_path at " +
                               placedLib.string() + "\nlibclean.dylib  " + placedLib.string() +
                               "\n2 files, 0 errors, 0 warnings, 0 comments\n";
  for (const auto& arguments : {std::vector<std::string>{"--recursive", "scanned"},
                                std::vector<std::string>{"scanned/bin/app", "--recursive", "scanned"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ReportRun run = report(arguments, Stream::Out, {}, dir_.string());
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run.text, expected);
  }

  const ReportRun missing = report({"--recursive", "no-such-folder"}, Stream::Err, {}, dir_.string());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.text, "obrelle-report: no folder at no-such-folder for --recursive\n");
  fs::create_directory(dir_ / "empty");
  const ReportRun empty = report({"--recursive", "empty"}, Stream::Err, {}, dir_.string());
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.text, "obrelle-report: no Mach-O file under empty\n");
}

// A folder's programs are its roots: what no other file in it loads, each bundle's main
// executable, and in a cycle that nothing outside loads, its first file by path.
TEST_P(Report, RecursiveReportsTheFoldersRoots) {
  const fs::path libB = dylib("libB.dylib", "@loader_path/libB.dylib");
  const fs::path libA = dylib("libA.dylib", "@loader_path/libA.dylib", {libB});
  const fs::path firstY = dylib("libY.dylib", "@loader_path/libY.dylib");
  const fs::path libX = dylib("libX.dylib", "@loader_path/libX.dylib", {firstY});
  const fs::path libY = dylib("libY.dylib", "@loader_path/libY.dylib", {libX});
  const fs::path app = place(executable("app", {libA}), "tree/app");
  place(libA, "tree/libA.dylib");
  place(libB, "tree/libB.dylib");
  const fs::path libC = place(dylib("libC.dylib", "@loader_path/libC.dylib"), "tree/libC.dylib");
  const fs::path cycle = place(libX, "tree/cycle/libX.dylib");
  place(libY, "tree/cycle/libY.dylib");
  const fs::path plugin = place(executable("Plug", {libB}), "tree/Plug.plugin/Contents/MacOS/Plug");
  place(libB, "tree/Plug.plugin/Contents/MacOS/libB.dylib");

  const ReportRun run = report({"--recursive", "tree"}, Stream::Out, {}, dir_.string());
  EXPECT_EQ(run.status, 0) << run.text;
  std::vector<std::string> headings;
  std::istringstream lines(run.text);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("program ")) headings.push_back(line.substr(8));
  EXPECT_THAT(headings, ElementsAre(plugin.string(), app.string(), cycle.string(), libC.string()));
  EXPECT_THAT(run.text, HasSubstr("\n4 programs, 8 files,"));
}

// An application zipped for release, or in an installer package's payload, is checked as it
// would be unpacked: the same programs and findings, its files named inside the archive, and
// nothing left in the temporary folder. A disk image and a payload that cannot be read are
// named with what to do instead, and a payload entry that would land outside its folder is
// refused.
TEST_P(Report, AnArchiveIsCheckedAsItsUnpackedTree) {
  const fs::path libB = dylib("libB.dylib", "@loader_path/libB.dylib");
  const fs::path libA = dylib("libA.dylib", "@loader_path/libA.dylib", {libB});
  // A framework as it ships: its binary reached through its links.
  const fs::path kit = dylib("Kit", "@loader_path/Kit.framework/Kit");
  place(executable("app", {libA, kit, dylib("libgone.dylib", "@loader_path/libgone.dylib")}), "tree/app");
  place(libA, "tree/libA.dylib");
  place(libB, "tree/libB.dylib");
  place(kit, "tree/Kit.framework/Versions/A/Kit");
  fs::create_directory_symlink("A", dir_ / "tree/Kit.framework/Versions/Current");
  fs::create_symlink("Versions/Current/Kit", dir_ / "tree/Kit.framework/Kit");
  // Runs a python3 program, in dir_, that writes the archive at out. tree: (name, kind, data)
  // for each file, folder and link under tree/, a link's data its target.
  auto build = [this](const std::string& out, const std::string& program) {
    const fs::path script = dir_ / (out + ".py");
    std::ofstream(script)
        << "import os, sys, zipfile\nsys.path.insert(0, '" OBRELLE_TEST_PYTHON_SUPPORT
           "')\nfrom installer_package import *\nout = sys.argv[1]\n"
           "tree = []\n"
           "for top, folders, files in os.walk('tree'):\n"
           "    folders.sort()\n"
           "    for name in sorted(folders + files):\n"
           "        path = os.path.join(top, name)\n"
           "        kind = 'link' if os.path.islink(path) else 'folder' if os.path.isdir(path) else 'file'\n"
           "        data = os.readlink(path).encode() if kind == 'link' else b'' if kind == 'folder' else "
           "open(path, 'rb').read()\n"
           "        tree.append((path[len('tree/'):], kind, data))\n"
        << program;
    ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && python3 '" + script.string() + "' '" + out + "'").c_str()),
              0);
  };
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  const ReportRun unpacked = report({"--recursive", "tree"}, Stream::Out, {}, dir_.string());

  const struct {
    std::string archive, program, treeInside;
  } archives[] = {
      {"release-1.0.zip",
       "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)\n"
       "modes = {'file': 0o100755, 'folder': 0o040755, 'link': 0o120777}\n"
       "for name, kind, data in tree:\n"
       "    i = zipfile.ZipInfo('tree/' + name + ('/' if kind == 'folder' else ''))\n"
       "    i.external_attr = modes[kind] << 16\n"
       "    z.writestr(i, data)\n"
       "z.close()\n",
       "release-1.0.zip!/tree"},
      {"Installer.pkg",
       "app = [('.', FOLDER | 0o755, b''), ('./Applications', FOLDER | 0o755, b''),\n"
       "       ('./Applications/tree', FOLDER | 0o755, b'')]\n"
       "modes = {'file': FILE | 0o755, 'folder': FOLDER | 0o755, 'link': LINK | 0o777}\n"
       "app += [('./Applications/tree/' + name, modes[kind], data) for name, kind, data in tree]\n"
       "open(out, 'wb').write(product({'App.pkg': {'Payload': payload(app)}}))\n",
       "Installer.pkg!/App.pkg/Payload/Applications/tree"},
  };
  for (const auto& a : archives) {
    SCOPED_TRACE(a.archive);
    build(a.archive, a.program);
    const ReportRun archived = report({a.archive}, Stream::Out, {"TMPDIR=" + tmp.string()}, dir_.string());
    EXPECT_EQ(archived.status, unpacked.status);
    std::string expected = unpacked.text;
    for (std::size_t at = 0; (at = expected.find((dir_ / "tree").string(), at)) != std::string::npos;)
      expected.replace(at, (dir_ / "tree").string().size(), a.treeInside);
    EXPECT_EQ(archived.text, expected);
    EXPECT_THAT(archived.text, HasSubstr(" " + a.treeInside + "/app\n"));
    EXPECT_THAT(archived.text, HasSubstr("Kit  " + a.treeInside + "/Kit.framework/Versions/A/Kit\n"));
    EXPECT_TRUE(fs::is_empty(tmp)) << "the unpacked folder is removed";
    const ReportRun json = report({"--json", a.archive}, Stream::Out, {"TMPDIR=" + tmp.string()}, dir_.string());
    EXPECT_THAT(json.text, HasSubstr("\"" + a.treeInside + "/libA.dylib\""));
  }

  std::ofstream(dir_ / "Release.dmg", std::ios::binary) << std::string(1024, 'x') << "koly" << std::string(508, '\0');
  build("Hostile.pkg",
        "open(out, 'wb').write(product({'App.pkg': {'Payload': payload([('../evil', FILE, b'x')])}}))\n");
  build("Compressed.pkg",
        "open(out, 'wb').write(product({'Base.pkg': {'Payload': payload([('f', FILE | 0o644, b'x')])},\n"
        "                              'App.pkg': {'Payload': b'pbzx' + bytes(12)}}))\n");
  const struct {
    std::string file;
    std::vector<std::string> says;
  } refusals[] = {
      {"Release.dmg", {"disk image", "mount it"}},
      {"Hostile.pkg",
       {"obrelle-report: " + (dir_ / "Hostile.pkg").string() +
        "!/App.pkg/Payload: the entry \"../evil\" would be written outside its folder\n"}},
      {"Compressed.pkg",
       {"obrelle-report: " + (dir_ / "Compressed.pkg").string() + "!/App.pkg/Payload is compressed with pbzx",
        "\"pkgutil --expand-full " + (dir_ / "Compressed.pkg").string() +
            " FOLDER\" and give FOLDER instead (obrelle-report --recursive FOLDER)"}},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.file);
    const ReportRun refused = report({r.file}, Stream::Err, {"TMPDIR=" + tmp.string()}, dir_.string());
    EXPECT_EQ(refused.status, 2);
    for (const std::string& text : r.says) EXPECT_THAT(refused.text, HasSubstr(text));
    EXPECT_TRUE(fs::is_empty(tmp)) << "the unpacked folder is removed";
  }
}

// Builds of one add-on for each architecture, in sibling folders, are unrelated programs:
// walked each on its own, neither lacks the other's architecture nor duplicates its name.
// --together walks them as one program, the first the main executable, as a plug-in is
// checked with its host.
TEST_P(Report, EachFileIsAProgramOfItsOwnUnlessTogether) {
  auto build = [](const std::string& target) {
    obrelle::testing::FixtureRecipe recipe;
    recipe.name = "libaddon.dylib";
    recipe.target = target;
    recipe.kind = obrelle::testing::FixtureKind::Dylib;
    recipe.installName = "@loader_path/libaddon.dylib";
    recipe.source = "int addon(void) { return 0; }\n";
    return obrelle::testing::buildFixture(recipe);
  };
  const std::string arm = place(build(obrelle::testing::kArm64), "addons/arm64/libaddon.dylib").string();
  const std::string intel = place(build(obrelle::testing::kIntel64), "addons/x86_64/libaddon.dylib").string();

  const std::string totals = "\n2 programs, 2 files, 0 errors, 0 warnings, 0 comments\n";
  const std::string clean = "1 file, 0 errors, 0 warnings, 0 comments\n";
  const ReportRun text = report({"--recursive", "addons"}, Stream::Out, {}, dir_.string());
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.text, "program " + arm + "\nlibaddon.dylib  " + arm + "\n" + clean + "\nprogram " + intel +
                           "\nlibaddon.dylib  " + intel + "\n" + clean + totals);
  const ReportRun tree = report({"--tree", arm, intel}, Stream::Out);
  EXPECT_EQ(tree.status, 0);
  EXPECT_EQ(tree.text,
            "program " + arm + "\n" + arm + "\n" + clean + "\nprogram " + intel + "\n" + intel + "\n" + clean + totals);

  const ReportRun together = report({"--together", "--recursive", "addons"}, Stream::Out, {}, dir_.string());
  EXPECT_EQ(together.status, 1);
  EXPECT_THAT(together.text, HasSubstr("  error[architecture-missing]: has no arm64 slice, which " + arm + " needs\n"));
  EXPECT_THAT(together.text, HasSubstr("  error[duplicate-library]: duplicate library "));
  EXPECT_THAT(together.text, ::testing::Not(HasSubstr("program ")));
  EXPECT_THAT(together.text, ::testing::EndsWith("2 files, 2 errors, 0 warnings, 0 comments\n"));
}

// Walked as programs of their own, files that an earlier program loaded come from the file
// info cache: no listing of any file is made twice, save the main executable's look at its
// architectures before its first walk.
TEST_P(Report, LaterProgramsTakeTheFilesEarlierWalksListed) {
  const fs::path app = cleanApp();
  const fs::path log = dir_ / "tool.log";
  const fs::path logging = dir_ / "logging-otool";
  std::ofstream(logging) << "#!/bin/sh\necho \"$*\" >>'" << log.string() << "'\nexec '" << toolPath(GetParam())
                         << "' \"$@\"\n";
  fs::permissions(logging, fs::perms::owner_all);
  const ReportRun run =
      report({app.string(), (dir_ / "libclean.dylib").string()}, Stream::Out, {"OBRELLE_OTOOL=" + logging.string()});
  EXPECT_EQ(run.status, 0) << run.text;
  EXPECT_THAT(run.text, HasSubstr("2 programs, 3 files, 0 errors"));

  std::ifstream in(log);
  std::map<std::string, int> runs;
  for (std::string line; std::getline(in, line);) ++runs[line];
  ASSERT_FALSE(runs.empty());
  for (const auto& [arguments, count] : runs) {
    const bool mainLook = arguments == "-f " + app.string() || arguments == "-h " + app.string();
    EXPECT_EQ(count, mainLook ? 2 : 1) << arguments;
  }
}

TEST_P(Report, JsonIsEveryRecordWithFindingsDatesAndNumbersInShape) {
  const std::string gone1 = "/opt/obrelle-nowhere/libobrelle-gone1.dylib",
                    gone2 = "/opt/obrelle-nowhere/libobrelle-gone2.dylib";
  const fs::path app =
      place(executable("app", {dylib("libgone1.dylib", gone1), dylib("libgone2.dylib", gone2)}), "app");
  // 2021-03-04T05:06:07Z, read in a time zone far from UTC.
  fs::last_write_time(app,
                      std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1614834367))));

  // Half a second before 23:59:59 on the last day of 1969 is still within that second.
  const fs::path ancient = place(dylib("libancient.dylib", "@loader_path/libancient.dylib"), "libancient.dylib");
  fs::last_write_time(ancient, std::chrono::file_clock::from_sys(
                                   std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(-500))));

  const ReportRun run = report({"--json", app.string(), ancient.string()}, Stream::Out, {"TZ=Asia/Tokyo"});
  EXPECT_EQ(run.status, 1);
  const nlohmann::json report = nlohmann::json::parse(run.text);
  // Two programs, each with its main executable, its paths, its files and its counts, then
  // the totals.
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["schemaVersion"], 2);
  ASSERT_EQ(report["programs"].size(), 2u);
  const nlohmann::json& first = report["programs"][0];
  const nlohmann::json& second = report["programs"][1];
  EXPECT_EQ(first["mainExecutable"], app.string());
  EXPECT_EQ(first["paths"], nlohmann::json({app.string()}));
  EXPECT_EQ(second["mainExecutable"], ancient.string());
  // The app's two errors and those of its two entries, and one of each name.
  EXPECT_EQ(first["counts"],
            nlohmann::json({{"files", 3}, {"errors", 6}, {"warnings", 0}, {"comments", 0}, {"ignored", 0}}));
  EXPECT_EQ(second["counts"],
            nlohmann::json({{"files", 1}, {"errors", 0}, {"warnings", 0}, {"comments", 0}, {"ignored", 0}}));
  EXPECT_EQ(report["counts"],
            nlohmann::json({{"files", 4}, {"errors", 6}, {"warnings", 0}, {"comments", 0}, {"ignored", 0}}));
  const nlohmann::json& json = first["files"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_THAT(keys, ::testing::UnorderedElementsAre(app.string(), gone1, gone2));
  EXPECT_EQ(second["files"].size(), 1u);

  const nlohmann::json& top = json[app.string()];
  // Several findings: an array, in the order of adding; one finding: a string.
  EXPECT_EQ(top["error"],
            nlohmann::json({gone1 + " is not at its intended place", gone2 + " is not at its intended place"}));
  EXPECT_EQ(json[gone1]["error"], "file not at it's intended place " + gone1);
  // Each finding's code stands beside it, in the same shape.
  EXPECT_EQ(top["errorCodes"], nlohmann::json({"missing-library", "missing-library"}));
  EXPECT_EQ(json[gone1]["errorCodes"], "missing-library");
  EXPECT_EQ(json[gone1]["path"], gone1);
  EXPECT_EQ(top["path"], app.string());
  EXPECT_EQ(top["isExecutable"], true);
  EXPECT_EQ(top["attributes"]["NSFileCreationDate"], "2021-03-04T05:06:07Z");
  EXPECT_EQ(second["files"][ancient.string()]["attributes"]["NSFileCreationDate"], "1969-12-31T23:59:59Z");
  EXPECT_TRUE(top["attributes"]["NSFilePosixPermissions"].is_number_unsigned());
  EXPECT_EQ(top["attributes"]["NSFilePosixPermissions"], 0755);
  EXPECT_EQ(top["attributes"]["NSFileSize"], fs::file_size(app));
  // Values cut from listings stay texts.
  EXPECT_EQ(top["header"]["filetype"], "2");
  ASSERT_TRUE(top["libraries"].is_array());
  ASSERT_EQ(top["libraries"].size(), 2u);
  EXPECT_EQ(top["libraries"][0]["path"], gone1);
  EXPECT_EQ(top["libraries"][0]["version"], "1.0.0");
  EXPECT_EQ(top["libraries"][0]["error"], "Is not at its intended place " + gone1);
  EXPECT_EQ(top["libraries"][0]["errorCodes"], "missing-library");
  const std::regex iso8601(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  EXPECT_TRUE(std::regex_match(top["attributes"]["NSFileModificationDate"].get<std::string>(), iso8601));
}

// docs/report-schema.json describes the report: the JSON of a layout with every kind of
// record, finding and value passes it (python3-jsonschema), and copies of it broken as a
// change to the report could break it do not.
TEST_P(Report, JsonMatchesTheSchema) {
  const std::string gone1 = "/opt/obrelle-nowhere/libobrelle-gone1.dylib",
                    gone2 = "/opt/obrelle-nowhere/libobrelle-gone2.dylib";
  // Linked at 2.0.0, found at 1.0.0 with another compatibility version, only its owner may
  // read it, and it has an image-info section.
  const std::string olderName = "@loader_path/libolder.dylib";
  const fs::path linked = dylib("libolder-linked.dylib", olderName, {}, "2.0.0", "2.0.0");
  const fs::path older = place(dylib("libolder.dylib", olderName, {}, "1.0.0", "1.0.0", imageInfoSource(0)),
                               "libolder.dylib", static_cast<fs::perms>(0600));
  const fs::path app =
      place(executable("app", {linked, dylib("libgone1.dylib", gone1), dylib("libgone2.dylib", gone2)}), "app");
  const fs::path notes = dir_ / "notes.txt";
  std::ofstream(notes) << "not Mach-O\n";
  // A universal library given as a path of its own: its record keeps its slice's values.
  auto universalSlice = [](const char* target) {
    obrelle::testing::FixtureRecipe recipe;
    recipe.name = "libuniversal.dylib";
    recipe.kind = obrelle::testing::FixtureKind::Dylib;
    recipe.target = target;
    recipe.installName = "@loader_path/libuniversal.dylib";
    recipe.source = "int f(void) { return 0; }\n";
    return obrelle::testing::buildFixture(recipe);
  };
  const fs::path universal = place(
      obrelle::testing::buildUniversal(
          "libuniversal.dylib", {universalSlice(obrelle::testing::kIntel64), universalSlice(obrelle::testing::kArm64)}),
      "libuniversal.dylib");

  // Two programs, and the same files as one program under --together.
  for (const bool together : {false, true}) {
    SCOPED_TRACE(together ? "together" : "each on its own");
    std::vector<std::string> arguments = {"--json", app.string(), notes.string(), universal.string()};
    if (together) arguments.push_back("--together");
    const ReportRun run = report(arguments, Stream::Out);
    EXPECT_EQ(run.status, 1);
    const nlohmann::json report = nlohmann::json::parse(run.text);
    ASSERT_EQ(report["programs"].size(), together ? 1u : 3u);
    const nlohmann::json& json = report["programs"][0]["files"];
    const nlohmann::json& notesFiles = report["programs"][together ? 0 : 1]["files"];
    const nlohmann::json& universalFiles = report["programs"][together ? 0 : 2]["files"];
    EXPECT_EQ(report["programs"][0]["paths"], together
                                                  ? nlohmann::json({app.string(), notes.string(), universal.string()})
                                                  : nlohmann::json({app.string()}));
    // The layout gives what it is meant to, so the schema is tried on each kind.
    EXPECT_TRUE(json[app.string()]["error"].is_array());
    EXPECT_TRUE(json[app.string()]["libraries"][0].contains("comment"));
    EXPECT_TRUE(json[app.string()]["libraries"][0].contains("warning"));
    EXPECT_TRUE(json[older.string()].contains("warning"));
    EXPECT_TRUE(json[older.string()].contains("objc"));
    EXPECT_TRUE(json[older.string()].contains("id"));
    EXPECT_EQ(notesFiles[notes.string()]["error"], "is not a mach-o file");
    EXPECT_EQ(json[gone1]["error"], "file not at it's intended place " + gone1);
    if (GetParam() != Tool::Reference) {  // which slice it lists is its own choice
      EXPECT_EQ(universalFiles[universal.string()]["slices"]["x86_64"]["minos"], "10.13") << run.text;
    }

    const fs::path written = dir_ / "report.json";
    std::ofstream(written) << run.text;
    const auto check = obrelle::testing::runCommand(
        {"python3", OBRELLE_TEST_SCHEMA_CHECK, OBRELLE_TEST_REPORT_SCHEMA, written.string()});
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

// Names are bytes. A library at a path that is not UTF-8 is found under its own bytes; the
// reports show such bytes, control characters and backslashes as "\xNN", so no name can drive
// a terminal, a name's own "\xE9" cannot pass for an escape, and the JSON stays valid.
TEST_P(Report, NamesThatAreNotUtf8OrHoldControlsAreFoundAndEscaped) {
  const std::string folder = "caf\xe9\\xE9";
  const fs::path lib =
      place(dylib("libcafe.dylib", "@loader_path/" + folder + "/libcafe.dylib"), fs::path(folder) / "libcafe.dylib");
  const fs::path app = place(executable("app", {lib}), "app\x1b[31m\xc2\x9b");

  const ReportRun text = report({app.string()}, Stream::Out);
  EXPECT_EQ(text.status, 0) << text.text;
  const std::string shownDir = obrelle::displayText(dir_.string());
  EXPECT_EQ(text.text,
            "app\\x1B[31m\\xC2\\x9B  " + shownDir +
                "/app\\x1B[31m\\xC2\\x9B\n"
                "    @loader_path/caf\\xE9\\x5CxE9/libcafe.dylib (compatibility version 1.0.0, current version 1.0.0)\n"
                "      found by @loader_path at " +
                shownDir +
                "/caf\\xE9\\x5CxE9/libcafe.dylib\n"
                "libcafe.dylib  " +
                shownDir +
                "/caf\\xE9\\x5CxE9/libcafe.dylib\n"
                "2 files, 0 errors, 0 warnings, 0 comments\n");

  const ReportRun json = report({"--json", app.string()}, Stream::Out);
  EXPECT_EQ(json.status, 0);
  const nlohmann::json program = nlohmann::json::parse(json.text)["programs"][0];
  EXPECT_EQ(program["mainExecutable"], obrelle::utf8WithEscapedBytes(app.string()));
  const nlohmann::json& parsed = program["files"];
  const std::string appKey = obrelle::utf8WithEscapedBytes(app.string());
  ASSERT_TRUE(parsed.contains(appKey)) << json.text;
  EXPECT_EQ(parsed[appKey]["libraries"][0]["path"], "@loader_path/caf\\xE9\\x5CxE9/libcafe.dylib");
  EXPECT_TRUE(parsed.contains(obrelle::utf8WithEscapedBytes(lib.string()))) << json.text;
}

// Findings that a user accepts, from the command line or an ignore file, leave the counts and
// the exit status; the JSON keeps them, marked. Rules that cannot be read stop the run.
TEST_P(Report, IgnoreRulesAcceptFindings) {
  // An add-on as node loads it: opened by path, its id the build machine's, installed 644.
  const fs::path dependency = dylib("libdep.dylib", "@loader_path/libdep.dylib");
  place(dependency, "build/libdep.dylib");
  const fs::path addon = place(dylib("addon.node", "/Users/runner/work/addon.node", {dependency}), "build/addon.node",
                               static_cast<fs::perms>(0644));
  const std::string path = addon.string();
  fs::create_directories(dir_ / "rules");
  std::ofstream(dir_ / "rules" / "node.ignore") << "# node opens add-ons by path\nidentity build/*.node\n";
  std::ofstream(dir_ / "rules" / "bad.ignore") << "identity\nno-such-code *\n";
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string counts;  // the last line, or the message
  };
  const std::vector<Case> cases = {
      {{}, 1, "2 files, 1 error, 1 warning, 0 comments\n"},
      {{"--ignore", "identity"}, 0, "2 files, 0 errors, 1 warning, 0 comments, 1 ignored\n"},
      {{"--ignore=identity:*.node", "--ignore", "permissions"},
       0,
       "2 files, 0 errors, 0 warnings, 0 comments, 2 ignored\n"},
      {{"--ignore", "identity:*.dylib"}, 1, "2 files, 1 error, 1 warning, 0 comments\n"},
      {{"--ignore", "identity:other/*"}, 1, "2 files, 1 error, 1 warning, 0 comments\n"},
      {{"--fail-on", "warning", "--ignore", "identity"}, 1, "1 warning, 0 comments, 1 ignored\n"},
      // Relative globs in a file are taken from the file's folder: rules/build/* here.
      {{"--ignore-file", "rules/node.ignore"}, 1, "2 files, 1 error, 1 warning, 0 comments\n"},
      {{"--ignore", "Identity"}, 2, "obrelle-report: --ignore: unknown code 'Identity'"},
      {{"--ignore-file", "rules/bad.ignore"}, 2, "bad.ignore, line 2: unknown code 'no-such-code'"},
      {{"--ignore-file", "rules/none.ignore"}, 2, "obrelle-report: no ignore file at rules/none.ignore"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.push_back(path);
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const ReportRun run = report(arguments, c.status == 2 ? Stream::Err : Stream::Out, {}, dir_.string());
    EXPECT_EQ(run.status, c.status) << run.text;
    EXPECT_THAT(run.text, HasSubstr(c.counts));
  }

  // The working folder's .obrelle-ignore, unless a file is named; globs from its folder.
  std::ofstream(dir_ / ".obrelle-ignore") << "identity build/*.node\npermissions";
  EXPECT_THAT(report({path}, Stream::Out, {}, dir_.string()).text, HasSubstr(", 2 ignored\n"));
  EXPECT_THAT(report({"--ignore-file", "rules/node.ignore", path}, Stream::Out, {}, dir_.string()).text,
              HasSubstr("1 error, 1 warning, 0 comments\n"));

  const ReportRun json = report({"--json", path}, Stream::Out, {}, dir_.string());
  EXPECT_EQ(json.status, 0);
  const nlohmann::json parsed = nlohmann::json::parse(json.text);
  const nlohmann::json& record = parsed["programs"][0]["files"][path];
  EXPECT_FALSE(record.contains("error"));
  EXPECT_EQ(record["ignored"][0]["severity"], "error");
  EXPECT_EQ(record["ignored"][0]["code"], "identity");
  EXPECT_THAT(record["ignored"][0]["text"].get<std::string>(), HasSubstr("/Users/runner/work/addon.node"));
  EXPECT_EQ(record["ignored"][1]["code"], "permissions");
  EXPECT_EQ(parsed["counts"]["ignored"], 2);
  const fs::path written = dir_ / "ignored.json";
  std::ofstream(written) << json.text;
  const auto check = obrelle::testing::runCommand(
      {"python3", OBRELLE_TEST_SCHEMA_CHECK, OBRELLE_TEST_REPORT_SCHEMA, written.string()});
  EXPECT_EQ(check.status, 0) << check.output;
}

// A rule names what its findings are about: one glob on a missing library accepts the three
// findings of that library (its entry, the loader's repeat, the name's own record) and no
// other's. An ignore file that is no regular file is passed over, said, and never waited on.
TEST_P(Report, IgnoreRulesNameTheLibraryAndIgnoreFilesMustBeFiles) {
  const fs::path app = place(
      executable("app", {dylib("libfoo.dylib", "@rpath/libfoo.dylib"), dylib("libbar.dylib", "@rpath/libbar.dylib")}),
      "app");
  const ReportRun accepted = report({"--ignore", "missing-library:*/libfoo*", app.string()}, Stream::Out);
  EXPECT_EQ(accepted.status, 1);
  EXPECT_THAT(accepted.text, HasSubstr("3 files, 3 errors, 0 warnings, 0 comments, 3 ignored\n"));
  EXPECT_THAT(accepted.text, HasSubstr("@rpath/libbar.dylib is not at its intended place"));
  EXPECT_THAT(report({"--ignore", "missing-library:./app", app.string()}, Stream::Out).text,
              HasSubstr("3 files, 6 errors, 0 warnings, 0 comments\n"));

  ASSERT_EQ(mkfifo((dir_ / ".obrelle-ignore").c_str(), 0644), 0);
  const ReportRun besideFifo = report({app.string()}, Stream::Err, {}, dir_.string());
  EXPECT_EQ(besideFifo.status, 1);
  EXPECT_THAT(besideFifo.text, HasSubstr("/.obrelle-ignore is a FIFO, not an ignore file: passed over"));
  EXPECT_THAT(report({app.string()}, Stream::Out, {}, dir_.string()).text,
              HasSubstr("3 files, 6 errors, 0 warnings, 0 comments\n"));
  // Named on purpose, it is an error rather than an empty list.
  const ReportRun named = report({"--ignore-file", ".obrelle-ignore", app.string()}, Stream::Err, {}, dir_.string());
  EXPECT_EQ(named.status, 2);
  EXPECT_THAT(named.text, HasSubstr("is a FIFO, not an ignore file"));
}

TEST_P(Report, ExplainPrintsACodesParagraph) {
  const ReportRun identity = report({"--explain", "identity"}, Stream::Out);
  EXPECT_EQ(identity.status, 0);
  EXPECT_EQ(identity.text.rfind("identity\n    A library's install name", 0), 0u) << identity.text;
  EXPECT_THAT(identity.text, HasSubstr("install_name_tool -id @rpath/libx.dylib libx.dylib"));
  for (const std::string& line : componentsSeparatedByString(identity.text, "\n")) EXPECT_LE(line.size(), 80u);
  ReportRun all = report({"--explain=all"}, Stream::Out);
  all.text.insert(0, "\n");
  for (const char* c : code::kAll) EXPECT_THAT(all.text, HasSubstr(std::string("\n") + c + "\n    ")) << c;
  const ReportRun unknown = report({"--explain", "nope"}, Stream::Err);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_THAT(unknown.text, HasSubstr("unknown code 'nope': --explain all lists every code"));
}

// A run ended by a signal, on a display tool that waits for good: the tool is ours, whatever
// the parameter says, so one instance is enough.
class Interruption : public Report {
 protected:
  // The report started in the background and the tool it started, killed at the end of a case
  // that did not see them end.
  struct Processes {
    pid_t report = -1, tool = -1;
    ~Processes() {
      if (tool > 0) kill(tool, SIGKILL);
      if (report > 0 && kill(report, SIGKILL) == 0) waitpid(report, nullptr, 0);
    }
  };

  // Starts the report in dir_, with environment added to the test's own, blocking no signal.
  pid_t start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<std::string> strings = {OBRELLE_TEST_REPORT};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& a : strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** e = environ; *e; ++e) variables.push_back(*e);
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The signals as a terminal leaves them, also when the tests run where they are ignored
    // (a background job of a script).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, OBRELLE_TEST_REPORT, &actions, &attributes, argv.data(), envp.data()), 0);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // The "SigBlk:" line of a /proc/PID/status.
  static std::string blockedSignals(std::istream& status) {
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("SigBlk:")) return line;
    return "none";
  }
};

// Interrupted while an archive is unpacked, the report removes the unpacked folder before it
// ends, with the status the signal's number gives (128 + it). The display tool it starts
// first says so in a file and then waits for good: the run is then known to be walking the
// unpacked files, without a guess at how long anything takes. The tool does not inherit the
// report's blocking of the signals. The temporary file of --output goes too.
TEST_P(Interruption, AnInterruptedRunLeavesNoUnpackedArchive) {
  place(cleanApp(), "tree/app");
  place(dir_ / "libclean.dylib", "tree/libclean.dylib");
  const std::string zip =
      "import zipfile; z = zipfile.ZipFile('app.zip', 'w'); z.write('tree/app'); "
      "z.write('tree/libclean.dylib'); z.close()";
  ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && python3 -c \"" + zip + "\"").c_str()), 0);
  const fs::path tmp = dir_ / "tmp", started = dir_ / "tool-started", waiting = dir_ / "waiting-otool";
  const fs::path output = dir_ / "out";  // where --output's report waits, under a temporary name
  fs::create_directories(tmp);
  fs::create_directories(output);
  // The tool writes its process ID and the signals it blocks into $TOOL_STARTED: none, as the
  // report was started so. Python, as a shell would unblock them all.
  std::ofstream(waiting) << R"(#!/usr/bin/env python3
import os
blocked = [line for line in open('/proc/self/status') if line.startswith('SigBlk:')]
open(os.environ['TOOL_STARTED'] + '.new', 'w').write('%d\n%s' % (os.getpid(), blocked[0]))
os.rename(os.environ['TOOL_STARTED'] + '.new', os.environ['TOOL_STARTED'])
os.execv('/bin/sleep', ['sleep', '600'])
)";
  fs::permissions(waiting, fs::perms::owner_all);

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(started);
    Processes processes;
    processes.report =
        start({"--output", (output / "report.txt").string(), "app.zip"},
              {"TMPDIR=" + tmp.string(), "OBRELLE_OTOOL=" + waiting.string(), "TOOL_STARTED=" + started.string()});
    ASSERT_GT(processes.report, 0);
    // Bounded only so that a run that never reaches the tool fails instead of hanging.
    for (int look = 0; look < 6000 && !fs::exists(started); ++look) {
      if (waitpid(processes.report, nullptr, WNOHANG) == processes.report) {
        processes.report = -1;
        FAIL() << "the run ended before its tool started";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream said(started);
    ASSERT_TRUE(said >> processes.tool) << "the tool never started";
    EXPECT_EQ(blockedSignals(said), "SigBlk:\t0000000000000000") << "the tool is started as the report was";
    const std::vector<fs::path> unpacked(fs::directory_iterator(tmp), {});
    ASSERT_EQ(unpacked.size(), 1u);
    EXPECT_THAT(unpacked.front().filename().string(), ::testing::StartsWith("obrelle-archive-"));

    kill(processes.report, signal);
    int status = 0;
    ASSERT_EQ(waitpid(processes.report, &status, 0), processes.report);
    processes.report = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_TRUE(fs::is_empty(tmp)) << "the unpacked folder is removed";
    EXPECT_TRUE(fs::is_empty(output)) << "the report's temporary file is removed, and no report is left";
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, Interruption, ::testing::Values(Tool::Ours), toolName);

// Users look codes up in the README and the man page: each lists every code, once, and the
// man page gives each its explanation.
TEST(FindingCodes, EveryCodeIsListedInTheReadmeAndTheManPage) {
  auto textOf = [](const char* path) {
    std::ifstream in(path);
    std::string text, line;
    while (std::getline(in, line)) text += line + "\n";
    return text;
  };
  const std::string readme = textOf(OBRELLE_TEST_README);
  std::string manPage = textOf(OBRELLE_TEST_REPORT_MAN_PAGE);
  manPage = std::regex_replace(manPage, std::regex(R"(\\-)"), "-");
  std::string manPageText = manPage;
  for (const auto& [escape, character] : {std::pair{"\\(aq", "'"}, {"\\(dq", "\""}, {"\\e", "\\"}})
    for (std::size_t at; (at = manPageText.find(escape)) != std::string::npos;)
      manPageText.replace(at, std::strlen(escape), character);
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manPage.empty());
  for (const char* c : code::kAll) {
    const std::string row = std::string("| `") + c + "` |";
    EXPECT_NE(readme.find(row), std::string::npos) << c;
    EXPECT_EQ(readme.find(row), readme.rfind(row)) << c;
    EXPECT_NE(manPage.find(std::string(".B ") + c + "\n"), std::string::npos) << c;
    // With the paragraph that --explain prints, word for word.
    EXPECT_NE(manPageText.find("\n" + std::string(*explanationOfCode(c)) + "\n"), std::string::npos) << c;
  }
  // And nothing else: a code dropped from the program leaves the pages too.
  const std::regex listedCode(R"(\| `([a-z0-9-]+)` \| (error|warning|comment) \|)");
  std::size_t listed = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), listedCode); it != std::sregex_iterator(); ++it) {
    ++listed;
    // The severity a SARIF rule gives as its default level is the one the table shows.
    EXPECT_EQ(severityKey(usualSeverityOfCode((*it)[1].str())), (*it)[2].str()) << (*it)[1];
  }
  EXPECT_EQ(listed, std::size(code::kAll));
}

INSTANTIATE_TEST_SUITE_P(Tools, Report, ::testing::Values(Tool::InProcess, Tool::Ours, Tool::Reference), toolName);

}  // namespace
}  // namespace obrelle::endtoend
