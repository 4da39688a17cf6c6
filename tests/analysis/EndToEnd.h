// End-to-end helpers: real Mach-O fixtures laid out in a scratch folder, the display tool
// chosen in one place, and the walk and the analysis run over the layout.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis/ProgramInspection.h"
#include "analysis/Walk.h"
#include "analysis/WalkAnalysis.h"
#include "analysis/WalkResultDictionary.h"
#include "foundation/InfoValue.h"
#include "foundation/Records.h"
#include "inspection/OTool.h"
#include "support/MachOFixtures.h"

namespace obrelle::endtoend {

namespace fs = std::filesystem;
using obrelle::testing::buildFixture;
using obrelle::testing::FixtureKind;
using obrelle::testing::FixtureRecipe;

// The display tools every end-to-end case runs with: ours with its listings made in-process
// (no $OBRELLE_OTOOL, as a user runs it), ours run as a child, and the reference it stands in for.
enum class Tool { InProcess, Ours, Reference };

// The program to run; for InProcess the one a wrapper around the tool runs.
inline std::string toolPath(Tool tool) {
  return tool == Tool::Reference ? std::string(obrelle::testing::llvmOtoolPath()) : std::string(OBRELLE_TEST_OWN_OTOOL);
}

inline std::string toolName(const ::testing::TestParamInfo<Tool>& info) {
  return info.param == Tool::InProcess ? "InProcess" : info.param == Tool::Ours ? "ObrelleOtool" : "ReferenceOtool";
}

// A dylib whose code calls nothing, so it needs no system library of its own. Different
// versions of one library are different fixtures.
inline fs::path dylib(const std::string& fileName, const std::string& installName,
                      const std::vector<fs::path>& libraries = {}, const std::string& version = "1.0.0",
                      const std::string& compatibility = "1.0.0", const std::string& source = "") {
  FixtureRecipe recipe;
  recipe.name = fileName;
  recipe.kind = FixtureKind::Dylib;
  recipe.source = source.empty() ? "int library_function(void) { return 0; }\n" : source;
  recipe.installName = installName;
  recipe.currentVersion = version;
  recipe.compatibilityVersion = compatibility;
  recipe.libraries = libraries;
  return buildFixture(recipe);
}

// An executable that lists the libraries without calling into them.
inline fs::path executable(const std::string& fileName, const std::vector<fs::path>& libraries,
                           const std::string& language = "c", const std::string& source = "") {
  FixtureRecipe recipe;
  recipe.name = fileName;
  recipe.language = language;
  recipe.source = source.empty() ? "int main(void) { return 0; }\n" : source;
  recipe.libraries = libraries;
  return buildFixture(recipe);
}

// Image-info flags written straight into the section, as a compiler for a garbage-collected
// runtime would have; today's compilers write no such flags.
inline std::string imageInfoSource(unsigned flags) {
  return "__attribute__((used, section(\"__DATA,__objc_imageinfo,regular,no_dead_strip\")))\n"
         "static const unsigned int image_info[2] = {0, " +
         std::to_string(flags) + "};\nint library_function(void) { return 0; }\n";
}

// What the cases about libraries and their places walk with: the fixtures of Intel code are
// not signed, and what their signatures say has cases of its own.
inline WalkSettings withoutSignatures() {
  WalkSettings settings;
  settings.checkSignatures = false;
  return settings;
}

// One test's scratch layout, HOME, time zone and display tool.
class EndToEnd : public ::testing::TestWithParam<Tool> {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    // Canonical, so expectations compare with the walk's keys even when the build tree is
    // reached through a link.
    dir_ = fs::canonical(obrelle::testing::scratchDirectory(name));
    home_ = dir_ / "home";
    fs::create_directories(home_ / "Library" / "Frameworks");
    remember("HOME", home_.string());
    if (GetParam() == Tool::InProcess)
      forget("OBRELLE_OTOOL");
    else
      remember("OBRELLE_OTOOL", toolPath(GetParam()));
    remember("TZ", "UTC");
    OTool::setTimeLimit(std::chrono::seconds(60));
  }

  void TearDown() override {
    for (const auto& [variable, value] : saved_) {
      if (value)
        setenv(variable.c_str(), value->c_str(), 1);
      else
        unsetenv(variable.c_str());
    }
  }

  void remember(const std::string& variable, const std::string& value) {
    save(variable);
    setenv(variable.c_str(), value.c_str(), 1);
  }

  void forget(const std::string& variable) {
    save(variable);
    unsetenv(variable.c_str());
  }

  void save(const std::string& variable) {
    const char* old = std::getenv(variable.c_str());
    saved_.emplace_back(variable, old ? std::optional<std::string>(old) : std::nullopt);
  }

  // Copies a fixture to relative (under the scratch folder, or absolute), with mode.
  fs::path place(const fs::path& fixture, const fs::path& relative, fs::perms mode = static_cast<fs::perms>(0755)) {
    const fs::path target = relative.is_absolute() ? relative : dir_ / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(fixture, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, mode);
    return target;
  }

  // name.app/Contents/{Info.plist, MacOS/name}.
  fs::path appBundle(const std::string& name, const fs::path& executableFixture) {
    const fs::path bundle = dir_ / (name + ".app");
    place(executableFixture, bundle / "Contents" / "MacOS" / name);
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>"
        << name << "</string></dict></plist>\n";
    return bundle;
  }

  // folder/name.framework with Versions/<version>/name, Versions/Current -> <version> and
  // name -> Versions/Current/name.
  fs::path framework(const fs::path& folder, const std::string& name, const fs::path& fixture,
                     fs::perms mode = static_cast<fs::perms>(0755), const std::string& version = "A") {
    const fs::path root = (folder.is_absolute() ? folder : dir_ / folder) / (name + ".framework");
    const fs::path binary = place(fixture, root / "Versions" / version / name, mode);
    fs::create_directory_symlink(version, root / "Versions" / "Current");
    fs::create_symlink("Versions/Current/" + name, root / name);
    return binary;
  }

  // The walk over paths, then the analysis with the first path, as a drop does it.
  static InfoDictionaryRef inspect(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(p.string());
    const WalkSettings settings = withoutSignatures();
    WalkResult walk = walkLibraries(names, settings);
    analyseWalk(walk, names.empty() ? std::nullopt : std::optional(names.front()), settings);
    const InfoDictionaryRef deepInfo = walkResultDictionary(walk);
    expectEveryFindingCoded(*deepInfo);
    return deepInfo;
  }

  // Every finding of a result carries one of the known codes, lined up with its text.
  static void expectEveryFindingCoded(const InfoDictionary& deepInfo) {
    const std::set<std::string> known(std::begin(code::kAll), std::end(code::kAll));
    forEachRecordAndEntry(deepInfo,
                          [&](const std::string& key, const InfoDictionary& record, const InfoDictionary* entry) {
                            const InfoDictionary& item = entry ? *entry : record;
                            for (Severity severity : kFindingSeverities) {
                              const auto texts = item.stringsForKey(severityKey(severity));
                              const auto codes = item.stringsForKey(findingCodesKey(severity));
                              EXPECT_EQ(codes.size(), texts.size()) << key << ": " << item.description();
                              for (const std::string& c : codes)
                                EXPECT_TRUE(known.count(c)) << key << ": unknown code " << c;
                            }
                          });
  }

  fs::path dir_;
  fs::path home_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The findings of one severity, one string or a list, as a list in the order of adding.
inline std::vector<std::string> findings(const InfoDictionaryRef& d, const char* severity) {
  std::vector<std::string> texts;
  if (!d) return texts;
  const InfoValue* value = d->objectForKey(severity);
  if (!value) return texts;
  if (const InfoArrayRef list = value->array()) {
    for (const InfoValue& v : *list) texts.push_back(v.string() ? *v.string() : v.description());
  } else {
    texts.push_back(value->string() ? *value->string() : value->description());
  }
  return texts;
}

using Texts = std::vector<std::string>;

inline InfoDictionaryRef record(const InfoDictionaryRef& deepInfo, const fs::path& key) {
  return deepInfo->dictionaryForKey(key.string());
}

// The library entry for installName in a record's "libraries".
inline InfoDictionaryRef entry(const InfoDictionaryRef& record, const std::string& installName) {
  if (!record) return nullptr;
  if (const InfoArrayRef libraries = record->arrayForKey("libraries"))
    for (const InfoValue& v : *libraries)
      if (const InfoDictionaryRef e = v.dictionary();
          e && e->stringForKey("path") && *e->stringForKey("path") == installName)
        return e;
  return nullptr;
}

inline std::vector<std::string> keysOf(const InfoDictionaryRef& deepInfo) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : *deepInfo) keys.push_back(key);
  return keys;
}

// Every finding of every severity in the set, with where it stands: "KEY: severity: text"
// for a record, "KEY > INSTALL NAME: severity: text" for a library entry.
inline std::vector<std::string> allFindings(const InfoDictionaryRef& deepInfo) {
  std::vector<std::string> all;
  for (const auto& [key, value] : *deepInfo) {
    const InfoDictionaryRef r = value.dictionary();
    if (!r) continue;
    for (const char* severity : {"error", "warning", "comment"}) {
      for (const auto& f : r->stringsForKey(severity)) all.push_back(key + ": " + severity + ": " + f);
      if (const InfoArrayRef libraries = r->arrayForKey("libraries"))
        for (const InfoValue& v : *libraries)
          if (const InfoDictionaryRef e = v.dictionary(); e && e->stringForKey("path"))
            for (const auto& f : e->stringsForKey(severity))
              all.push_back(key + " > " + *e->stringForKey("path") + ": " + severity + ": " + f);
    }
  }
  return all;
}

// Every "error" in the set, on records and on library entries.
inline std::vector<std::string> allErrors(const InfoDictionaryRef& deepInfo) {
  std::vector<std::string> errors;
  for (const auto& [key, value] : *deepInfo) {
    const InfoDictionaryRef r = value.dictionary();
    for (const auto& e : findings(r, "error")) errors.push_back(key + ": " + e);
    if (const InfoArrayRef libraries = r ? r->arrayForKey("libraries") : nullptr)
      for (const InfoValue& v : *libraries)
        for (const auto& e : findings(v.dictionary(), "error")) errors.push_back(key + " entry: " + e);
  }
  return errors;
}

}  // namespace obrelle::endtoend
