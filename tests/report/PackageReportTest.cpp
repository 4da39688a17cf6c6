// obrelle-report on Python wheels and npm packages: what their tags and cpu lists promise
// against the slices of their Mach-O files, from the archive and from its unpacked tree alike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "analysis/EndToEnd.h"
#include "report/ReportRun.h"

namespace obrelle::endtoend {
namespace {

using ::testing::HasSubstr;

// A dylib of one architecture and minimum system.
fs::path slice(const std::string& name, const std::string& target, const std::string& installName,
               const std::vector<fs::path>& libraries = {}) {
  FixtureRecipe recipe;
  recipe.name = name;
  recipe.kind = FixtureKind::Dylib;
  recipe.target = target;
  recipe.installName = installName;
  recipe.source = "int package_function(void) { return 0; }\n";
  recipe.libraries = libraries;
  return buildFixture(recipe);
}

constexpr const char* kArm64Macos12 = "arm64-apple-macos12";

class PackageReport : public EndToEnd {
 protected:
  // The files under folder in an archive made by python3, named as the folder holds them: a
  // zip (a wheel) or a tar under gzip (an npm package).
  void archive(const fs::path& folder, const fs::path& archive, const std::string& kind) {
    const std::string python =
        "import os, sys, tarfile, zipfile\n"
        "folder, archive, kind = sys.argv[1:4]\n"
        "names = sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder) for f in fs)\n"
        "if kind == 'zip':\n"
        "    z = zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED)\n"
        "    for n in names:\n"
        "        i = zipfile.ZipInfo(n); i.external_attr = 0o100755 << 16\n"
        "        z.writestr(i, open(os.path.join(folder, n), 'rb').read())\n"
        "    z.close()\n"
        "else:\n"
        "    with tarfile.open(archive, 'w:gz') as t:\n"
        "        for n in names: t.add(os.path.join(folder, n), n)\n";
    const auto made = obrelle::testing::runCommand({"python3", "-c", python, folder.string(), archive.string(), kind});
    ASSERT_EQ(made.status, 0) << made.output;
  }

  // The report of the archive, and the same report of the unpacked tree given with
  // --recursive, its files named under the archive's name, which must be the same.
  ReportRun reportOfArchiveAndTree(const fs::path& tree, const std::string& archiveName,
                                   const std::vector<std::string>& options = {}) {
    std::vector<std::string> archived = options, unpacked = options;
    archived.push_back(archiveName);
    unpacked.insert(unpacked.end(), {"--recursive", tree.string()});
    const ReportRun fromArchive = report(archived, Stream::Out, {}, dir_.string());
    ReportRun fromTree = report(unpacked, Stream::Out);
    for (std::size_t at = 0; (at = fromTree.text.find(tree.string(), at)) != std::string::npos;)
      fromTree.text.replace(at, tree.string().size(), archiveName + "!");
    EXPECT_EQ(fromArchive.status, fromTree.status);
    EXPECT_EQ(fromArchive.text, fromTree.text);
    return fromArchive;
  }
};

// Each wheel's Mach-O files hold the architectures of its tags and need no newer macOS than
// they say; a wheel without a WHEEL file goes by its name.
TEST_P(PackageReport, AWheelsFilesAreCheckedAgainstItsTags) {
  const fs::path intel = slice("_ext.so", obrelle::testing::kIntel64, "@loader_path/_ext.so");
  const fs::path arm64 = slice("_ext.so", obrelle::testing::kArm64, "@loader_path/_ext.so");
  const fs::path universal2 = obrelle::testing::buildUniversal("_ext.so", {intel, arm64});
  // A library that the arm64-only module loads: only its arm64 slice is walked, and its
  // x86_64 slice is read from the file.
  const fs::path depArm64 = slice("libdep.dylib", obrelle::testing::kArm64, "@loader_path/.dylibs/libdep.dylib");
  const fs::path dep = obrelle::testing::buildUniversal(
      "libdep.dylib",
      {slice("libdep.dylib", obrelle::testing::kIntel64, "@loader_path/.dylibs/libdep.dylib"), depArm64});
  const fs::path loadsDep = slice("_ext.so", obrelle::testing::kArm64, "@loader_path/_ext.so", {depArm64});

  const struct {
    std::string wheel;
    std::string wheelFile;  // empty: none
    std::vector<std::pair<std::string, fs::path>> files;
    std::vector<std::string> findings;  // the package findings, in report order
    bool universal = false;
  } cases[] = {
      {"wrongarch-1.0-cp312-cp312-macosx_11_0_arm64.whl",
       "Wheel-Version: 1.0\nRoot-Is-Purelib: false\nTag: cp312-cp312-macosx_11_0_arm64\n",
       {{"wrongarch/_ext.so", intel}},
       {"error[wheel-tag-architecture]: no arm64 slice, which wheel tag macosx_11_0_arm64 requires"}},
      {"minos-1.0-cp312-cp312-macosx_11_0_arm64.whl",
       "Tag: cp312-cp312-macosx_11_0_arm64\n",
       {{"minos/_ext.so", slice("_ext.so", kArm64Macos12, "@loader_path/_ext.so")}},
       {"error[wheel-tag-minos]: arm64 slice needs macOS 12.0, newer than the 11.0 that wheel tag macosx_11_0_arm64 "
        "allows"}},
      {"good-1.0-cp312-cp312-macosx_10_13_universal2.whl",
       "Tag: cp312-cp312-macosx_10_13_universal2\n",
       {{"good/_ext.so", universal2}},
       {},
       true},
      {"dual-1.0-py3-none-macosx_10_9_x86_64.macosx_11_0_arm64.whl",
       "Tag: py3-none-macosx_10_9_x86_64.macosx_11_0_arm64\n",
       {{"dual/_ext.so", loadsDep}, {"dual/.dylibs/libdep.dylib", dep}},
       {"error[wheel-tag-architecture]: no x86_64 slice, which wheel tag macosx_10_9_x86_64 requires",
        "error[wheel-tag-minos]: x86_64 slice needs macOS 10.13, newer than the 10.9 that wheel tag "
        "macosx_10_9_x86_64 allows"},
       true},
      {"named-1.0-cp312-cp312-macosx_10_9_x86_64.whl",
       "",
       {{"named/_ext.so", intel}},
       {"error[wheel-tag-minos]: x86_64 slice needs macOS 10.13, newer than the 10.9 that wheel tag "
        "macosx_10_9_x86_64 allows"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wheel);
    // The reference tool lists the slice of its own choice, whatever -arch says.
    if (c.universal && GetParam() == Tool::Reference) continue;
    const fs::path tree = dir_ / (c.wheel + ".tree");
    for (const auto& [name, fixture] : c.files) place(fixture, tree / name);
    const std::string distInfo = c.wheel.substr(0, c.wheel.find('-', c.wheel.find('-') + 1)) + ".dist-info";
    fs::create_directories(tree / distInfo);
    std::ofstream(tree / distInfo / "METADATA") << "Metadata-Version: 2.1\n";
    if (!c.wheelFile.empty()) std::ofstream(tree / distInfo / "WHEEL") << c.wheelFile;
    archive(tree, dir_ / c.wheel, "zip");

    const ReportRun run =
        c.wheelFile.empty() ? report({c.wheel}, Stream::Out, {}, dir_.string()) : reportOfArchiveAndTree(tree, c.wheel);
    EXPECT_EQ(run.status, c.findings.empty() ? 0 : 1) << run.text;
    std::vector<std::string> found;
    std::istringstream lines(run.text);
    for (std::string line; std::getline(lines, line);)
      if (line.find("[wheel-tag-") != std::string::npos) found.push_back(line.substr(line.find_first_not_of(' ')));
    EXPECT_EQ(found, c.findings) << run.text;
  }

  // As every finding is, in the JSON, under its code.
  const ReportRun json =
      report({"--json", "wrongarch-1.0-cp312-cp312-macosx_11_0_arm64.whl"}, Stream::Out, {}, dir_.string());
  EXPECT_THAT(json.text, HasSubstr("\"errorCodes\": \"wheel-tag-architecture\""));
}

// A package for macOS with a cpu list: its files hold each architecture listed. A package in
// its node_modules goes by its own package.json, and one that cannot be read is said.
TEST_P(PackageReport, AnNpmPackagesFilesHoldTheArchitecturesOfItsCpuList) {
  const fs::path tree = dir_ / "npm";
  fs::create_directories(tree / "package/node_modules/dep");
  fs::create_directories(tree / "package/node_modules/broken");
  std::ofstream(tree / "package/package.json") << R"({"name": "addon", "os": ["darwin"], "cpu": ["arm64", "x64"]})";
  std::ofstream(tree / "package/node_modules/dep/package.json") << R"({"name": "dep", "cpu": ["arm64"]})";
  std::ofstream(tree / "package/node_modules/broken/package.json") << R"({"name": "broken", "os": )";
  place(slice("addon.node", obrelle::testing::kArm64, "@loader_path/addon.node"),
        tree / "package/prebuilds/darwin/addon.node");
  place(slice("dep.node", obrelle::testing::kIntel64, "@loader_path/dep.node"),
        tree / "package/node_modules/dep/dep.node");
  place(slice("broken.node", obrelle::testing::kIntel64, "@loader_path/broken.node"),
        tree / "package/node_modules/broken/broken.node");
  archive(tree, dir_ / "addon-1.0.tgz", "tgz");

  const ReportRun run = reportOfArchiveAndTree(tree, "addon-1.0.tgz");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.text, HasSubstr("addon.node  addon-1.0.tgz!/package/prebuilds/darwin/addon.node\n"
                                  "  error[npm-cpu-architecture]: no x86_64 slice, which the cpu list of "
                                  "package \"addon\" requires (\"x64\")\n"));
  EXPECT_THAT(run.text, HasSubstr("\n3 programs, 3 files, 1 error, 0 warnings, 0 comments\n"));
  const ReportRun said = report({"addon-1.0.tgz"}, Stream::Err, {}, dir_.string());
  EXPECT_THAT(said.text, ::testing::StartsWith("obrelle-report: addon-1.0.tgz!/package/node_modules/broken/"
                                               "package.json is no package.json (not JSON: parse error at line 1"));
  EXPECT_THAT(said.text, ::testing::EndsWith("): the architectures of its package are not checked\n"));
}

INSTANTIATE_TEST_SUITE_P(Tools, PackageReport, ::testing::Values(Tool::InProcess, Tool::Ours, Tool::Reference),
                         toolName);

}  // namespace
}  // namespace obrelle::endtoend
