// Code signatures in a walk: each file's signature in its record, arm64 code without one,
// files changed after signing, and what a team-signed main executable with the hardened
// runtime refuses to load.
#include <fstream>
#include <map>

#include "analysis/EndToEnd.h"
#include "analysis/WalkResultDictionary.h"
#include "support/ResourceSealBytes.h"
#include "support/SignatureBytes.h"

namespace obrelle::endtoend {
namespace {

using obrelle::testing::arm64Fixture;
using obrelle::testing::Bytes;
using obrelle::testing::codeDirectoryHash;
using obrelle::testing::lld19Directory;
using obrelle::testing::readBytes;
using obrelle::testing::resigned;
using obrelle::testing::resourceSeal;
using obrelle::testing::sealedFile;
using obrelle::testing::sealedFileShortForm;
using obrelle::testing::sealedNestedCode;
using obrelle::testing::sealedSymlink;
using obrelle::testing::SignatureRecipe;
using obrelle::testing::stubLibSystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

class SignatureAnalysis : public EndToEnd {
 protected:
  void write(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::permissions(path, static_cast<fs::perms>(0755));
  }

  // The findings whose text is about signing, wherever they stand.
  static std::vector<std::string> signatureFindings(const InfoDictionaryRef& deepInfo) {
    std::vector<std::string> found;
    for (const std::string& finding : allFindings(deepInfo))
      if (finding.find("sign") != std::string::npos || finding.find("seal") != std::string::npos ||
          finding.find("get-task-allow") != std::string::npos)
        found.push_back(finding);
    return found;
  }

  // The codes of the findings on one file's record, in the order of their severities.
  static std::vector<std::string> codesOf(const InfoDictionaryRef& deepInfo, const fs::path& path) {
    std::vector<std::string> codes;
    for (const Severity severity : kFindingSeverities)
      for (const Finding& finding : findingsOf(*record(deepInfo, path), severity)) codes.push_back(finding.code);
    return codes;
  }

  static InfoDictionaryRef analyse(const fs::path& path) {
    WalkSettings settings;
    settings.checkSignatures = true;
    InfoDictionaryRef result = walkResultDictionary(inspectProgram({path.string()}, settings));
    expectEveryFindingCoded(*result);
    return result;
  }
};

// The linker's own ad hoc signature is enough to run; arm64 code without any is never
// started; an Intel file without one runs, and is only named.
TEST_P(SignatureAnalysis, WhatEachFileIsSignedWith) {
  const fs::path signedApp = place(arm64Fixture("app", FixtureKind::Executable), "signed/app");
  const InfoDictionaryRef result = analyse(signedApp);
  EXPECT_THAT(signatureFindings(result), IsEmpty());
  const InfoDictionaryRef signature = record(result, signedApp)->dictionaryForKey(key::kSignature);
  ASSERT_TRUE(signature);
  EXPECT_EQ(*signature->stringForKey("kind"), "linker-signed");
  EXPECT_EQ(*signature->stringForKey("summary"), "linker-signed");

  const fs::path bare =
      place(arm64Fixture("app", FixtureKind::Executable, {}, {"-Wl,-no_adhoc_codesign"}), "unsigned/app");
  EXPECT_THAT(signatureFindings(analyse(bare)),
              ElementsAre(bare.string() + ": error: no code signature: arm64 code is not started without one"));

  // Intel code runs without a signature on every Intel Mac and under Rosetta: in a program that
  // is not signed at all that is no news; in a signed one, an unsigned library is named.
  const fs::path intel = place(executable("app", {obrelle::testing::stubLibSystem()}), "intel/app");
  EXPECT_THAT(signatureFindings(analyse(intel)), IsEmpty());
  const fs::path plain = dylib("libplain.dylib", "@loader_path/libplain.dylib");
  FixtureRecipe program;
  program.name = "app";
  program.source = "int library_function(void);\nint main(void) { return library_function(); }\n";
  program.linkerDirectory = lld19Directory();
  program.extraArgs = {"-Wl,-adhoc_codesign"};
  program.libraries = {plain, stubLibSystem()};
  const fs::path signedIntel = place(buildFixture(program), "intel-signed/app");
  const fs::path library = place(plain, "intel-signed/libplain.dylib");
  EXPECT_THAT(signatureFindings(analyse(signedIntel)), ElementsAre(library.string() + ": comment: no code signature"));
}

// Each slice of a universal file keeps its own signature; the summary names both when they
// differ.
TEST_P(SignatureAnalysis, EachSliceOfAUniversalFileHasItsOwnSignature) {
  const fs::path arm = arm64Fixture("app", FixtureKind::Executable);
  const fs::path intel = executable("app", {obrelle::testing::stubLibSystem()});
  const fs::path app = place(obrelle::testing::buildUniversal("app-arm-intel", {arm, intel}), "app");
  const InfoDictionaryRef result = analyse(app);
  const InfoDictionaryRef file = record(result, app);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file->valueForKeyPath("slices.arm64.signature.kind")->string(), "linker-signed");
  EXPECT_EQ(*file->valueForKeyPath("slices.x86_64.signature.kind")->string(), "unsigned");
  EXPECT_EQ(*file->valueForKeyPath("signature.summary")->string(), "arm64 linker-signed, x86_64 unsigned");
  // Its x86_64 slice runs unsigned as any Intel program does: no finding.
  EXPECT_THAT(signatureFindings(result), IsEmpty());
}

// One byte changed after the linker signed the file: its page no longer matches.
TEST_P(SignatureAnalysis, AFileChangedAfterSigningIsAnError) {
  const fs::path app = dir_ / "app";
  write(app, obrelle::testing::withFirstPageChanged(readBytes(arm64Fixture("app", FixtureKind::Executable))));
  const InfoDictionaryRef result = analyse(app);
  const InfoDictionaryRef signature = record(result, app)->dictionaryForKey(key::kSignature);
  ASSERT_TRUE(signature);
  const std::string pages = record(result, app)->valueForKeyPath("signature.pages")->description();
  EXPECT_THAT(signatureFindings(result),
              ElementsAre(app.string() + ": error: changed after signing: 1 of " + pages + " pages differ"));
}

// A universal library whose x86_64 slice was changed after signing: the finding names that
// slice whether the library is inspected alone (a walk for each slice) or reached from an
// Intel program (one walk, which reads that slice alone); its arm64 slice is untouched.
TEST_P(SignatureAnalysis, AChangedSliceIsNamedHoweverItsFileIsReached) {
  FixtureRecipe intel;
  intel.name = "libu-intel.dylib";
  intel.kind = FixtureKind::Dylib;
  intel.source = "int lib(void) { return 1; }\n";
  intel.linkerDirectory = lld19Directory();
  intel.libraries = {stubLibSystem()};
  intel.installName = "@loader_path/libu.dylib";
  intel.extraArgs = {"-Wl,-adhoc_codesign"};
  const fs::path changedIntel = dir_ / "libu-intel-changed.dylib";
  write(changedIntel, obrelle::testing::withFirstPageChanged(readBytes(buildFixture(intel))));
  const fs::path arm = arm64Fixture("libu.dylib", FixtureKind::Dylib);
  const fs::path library =
      place(obrelle::testing::buildUniversal("libu-changed-intel", {changedIntel, arm}), "libu.dylib");
  const fs::path loader = place(executable("app", {library, stubLibSystem()}), "app");

  const InfoDictionaryRef alone = analyse(library);
  const std::string pages = record(alone, library)->valueForKeyPath("slices.x86_64.signature.pages")->description();
  const std::string finding =
      library.string() + ": error: x86_64: changed after signing: 1 of " + pages + " pages differ";
  EXPECT_THAT(signatureFindings(alone), ElementsAre(finding));
  EXPECT_THAT(signatureFindings(analyse(loader)), Contains(finding));
}

// A main executable signed by a team with the hardened runtime loads only its team's
// libraries: one signed ad hoc is refused (on the library and on the entry that leads to it),
// and notarization wants the team's signature on it too. The entitlement that turns library
// validation off lets it load.
TEST_P(SignatureAnalysis, LibraryValidationRefusesALibraryOfAnotherSigner) {
  const fs::path library = place(arm64Fixture("libx.dylib", FixtureKind::Dylib), "libx.dylib");
  const Bytes linked = readBytes(arm64Fixture("app", FixtureKind::Executable, {library}));
  SignatureRecipe signing;
  signing.flags = 0x10000;  // the hardened runtime
  signing.identifier = "com.example.app";
  signing.team = "ABCDE12345";
  signing.entitlements = obrelle::testing::entitlementsXml({"com.apple.security.get-task-allow"});
  const fs::path app = dir_ / "app";
  write(app, resigned(linked, signing));

  const InfoDictionaryRef result = analyse(app);
  const std::string refused =
      "error: signed ad hoc; " + app.string() + ", team ABCDE12345 with the hardened runtime, does not load it";
  const std::vector<std::string> found = signatureFindings(result);
  EXPECT_THAT(found, Contains(library.string() + ": " + refused));
  EXPECT_THAT(found, Contains(app.string() + " > @loader_path/libx.dylib: " + refused));
  EXPECT_THAT(found,
              Contains(library.string() + ": warning: signed ad hoc: notarization requires every executable of " +
                       app.string() + " to carry its team's signature"));
  EXPECT_THAT(found,
              Contains(app.string() + ": warning: has the get-task-allow entitlement: notarization refuses it, and it "
                                      "lets other programs debug it"));
  EXPECT_EQ(*record(result, app)->valueForKeyPath("signature.summary")->string(), "team ABCDE12345");

  signing.entitlements = obrelle::testing::entitlementsXml({"com.apple.security.cs.disable-library-validation"});
  write(app, resigned(linked, signing));
  const std::vector<std::string> allowed = signatureFindings(analyse(app));
  EXPECT_THAT(allowed, Not(Contains(library.string() + ": " + refused)));
  EXPECT_EQ(allowed.size(), 1u);  // the notarization warning stays
}

// X.app signed by a team with its Info.plist and a resource seal of its resources: what the
// seal lists is checked against the disk, once the seal itself matches the signature.
class SignedBundle : public SignatureAnalysis {
 protected:
  void SetUp() override {
    SignatureAnalysis::SetUp();
    contents_ = dir_ / "X.app" / "Contents";
    fs::create_directories(contents_ / "MacOS");
    for (const auto& [path, text] : std::map<std::string, std::string>{{"Resources/a.txt", "alpha"},
                                                                       {"Resources/b.txt", "beta"},
                                                                       {"Resources/c.txt", "gamma"},
                                                                       {"Info.plist", "<plist><dict/></plist>"}})
      writeText(path, text);
    fs::create_symlink("a.txt", contents_ / "Resources/link");
  }

  void writeText(const std::string& path, const std::string& text) {
    fs::create_directories((contents_ / path).parent_path());
    std::ofstream(contents_ / path, std::ios::binary) << text;
  }

  // Writes the seal and signs the executable with its hash.
  fs::path signWithSeal(const std::string& seal) {
    writeText("_CodeSignature/CodeResources", seal);
    SignatureRecipe signing;
    signing.identifier = "com.example.x";
    signing.team = "ABCDE12345";
    signing.infoPlist = readBytes(contents_ / "Info.plist");
    signing.codeResources = Bytes(seal.begin(), seal.end());
    const fs::path app = contents_ / "MacOS" / "X";
    write(app, resigned(readBytes(arm64Fixture("app", FixtureKind::Executable)), signing));
    return app;
  }

  static std::string sealOfResources() {
    return resourceSeal({{"Resources/a.txt", sealedFile("alpha")},
                         {"Resources/b.txt", sealedFile("beta")},
                         {"Resources/c.txt", sealedFileShortForm("gamma")},
                         {"Resources/link", sealedSymlink("a.txt")},
                         {"Resources/optional.txt", sealedFile("maybe", true)}});
  }

  fs::path contents_;
};

TEST_P(SignedBundle, ResourcesChangedAfterSealingAreErrors) {
  const fs::path app = signWithSeal(sealOfResources());
  EXPECT_THAT(signatureFindings(analyse(app)), IsEmpty());
  const std::string changed = app.string() + ": error: changed after signing: ";

  writeText("Resources/a.txt", "ALPHA");
  writeText("Resources/c.txt", "GAMMA");
  fs::remove(contents_ / "Resources/b.txt");
  writeText("Resources/new.txt", "new");
  writeText("Resources/.DS_Store", "finder");  // never sealed
  fs::remove(contents_ / "Resources/link");
  fs::create_symlink("c.txt", contents_ / "Resources/link");
  EXPECT_THAT(signatureFindings(analyse(app)),
              ElementsAre(changed + "3 sealed resources differ (Resources/a.txt, Resources/c.txt, Resources/link)",
                          changed + "1 sealed resource is missing (Resources/b.txt)",
                          changed + "1 file added to the bundle after it was sealed (Resources/new.txt)"));

  // A seal changed after signing is one finding: what it lists no longer counts.
  writeText("_CodeSignature/CodeResources", resourceSeal({}));
  EXPECT_THAT(signatureFindings(analyse(app)),
              ElementsAre(changed + "the resource seal (_CodeSignature/CodeResources) differs"));
}

// A seal that the signature vouches for was not changed after signing, whatever is wrong with
// it: it cannot be read, or some of its entries or rules cannot be used, and what can be
// checked still is.
TEST_P(SignedBundle, ASignedSealThatCannotBeReadIsAnErrorOfItsOwn) {
  const fs::path app = signWithSeal("<plist><dict><key>files2</key><string>none</string></dict></plist>");
  InfoDictionaryRef result = analyse(app);
  EXPECT_THAT(
      signatureFindings(result),
      ElementsAre(app.string() +
                  ": error: the resource seal (_CodeSignature/CodeResources) cannot be checked: files2 is not a "
                  "dictionary"));
  EXPECT_THAT(codesOf(result, app), ElementsAre(code::kSealUnreadable));

  std::string seal = resourceSeal({{"Resources/a.txt", sealedFile("alpha")},
                                   {"Resources/b.txt", "<string>not a hash</string>"},
                                   {"Resources/c.txt", sealedFile("gamma")},
                                   {"Resources/link", sealedSymlink("a.txt")}});
  const std::string rules = "<key>rules2</key>\n<dict>\n";
  seal.insert(seal.find(rules) + rules.size(), "<key>^Resources/[</key><true/>\n");
  signWithSeal(seal);
  writeText("Resources/a.txt", "ALPHA");
  result = analyse(app);
  EXPECT_THAT(signatureFindings(result),
              ElementsAre(app.string() + ": error: changed after signing: 1 sealed resource differs (Resources/a.txt)",
                          app.string() + ": error: 1 entry of the resource seal cannot be checked (Resources/b.txt)",
                          app.string() +
                              ": error: 1 rule of the resource seal cannot be used, so seals nothing (^Resources/[)"));
  EXPECT_THAT(codesOf(result, app),
              ElementsAre(code::kChangedAfterSigning, code::kSealUnreadable, code::kSealUnreadable));
}

// An application signed before the seal had files2: its files, by SHA-1, are checked as
// those of files2 are, and the seal's version is a warning of its own.
TEST_P(SignedBundle, AVersion1SealIsCheckedAndObsolete) {
  const fs::path app = signWithSeal(
      obrelle::testing::resourceSealVersion1({{"Resources/a.txt", obrelle::testing::sealedFileVersion1("alpha")},
                                              {"Resources/b.txt", sealedFileShortForm("beta")},
                                              {"Resources/c.txt", obrelle::testing::sealedFileVersion1("gamma")},
                                              {"Resources/d.txt", obrelle::testing::sealedFileVersion1("d", true)}}));
  fs::remove(contents_ / "Resources/link");  // a link of its own is a seal of version 2's
  const std::string obsolete =
      app.string() +
      ": warning: the resource seal (_CodeSignature/CodeResources) is of the obsolete version 1 (no files2), which the "
      "system refuses in a downloaded application";
  InfoDictionaryRef result = analyse(app);
  EXPECT_THAT(signatureFindings(result), ElementsAre(obsolete));
  EXPECT_THAT(codesOf(result, app), ElementsAre(code::kSealObsolete));

  writeText("Resources/b.txt", "BETA");
  writeText("Resources/new.txt", "new");
  const std::string changed = app.string() + ": error: changed after signing: ";
  EXPECT_THAT(signatureFindings(analyse(app)),
              ElementsAre(changed + "1 sealed resource differs (Resources/b.txt)",
                          changed + "1 file added to the bundle after it was sealed (Resources/new.txt)", obsolete));
}

// A helper sealed by its code directory hash, then signed anew: the seal no longer names it.
TEST_P(SignedBundle, NestedCodeSignedAnewIsAnError) {
  const Bytes helper = readBytes(arm64Fixture("helper", FixtureKind::Executable));
  write(contents_ / "MacOS/helper", helper);
  const fs::path app = signWithSeal(resourceSeal({{"Resources/a.txt", sealedFile("alpha")},
                                                  {"Resources/b.txt", sealedFile("beta")},
                                                  {"Resources/c.txt", sealedFile("gamma")},
                                                  {"Resources/link", sealedSymlink("a.txt")},
                                                  {"MacOS/helper", sealedNestedCode(codeDirectoryHash(helper))}}));
  EXPECT_THAT(signatureFindings(analyse(app)), IsEmpty());

  SignatureRecipe signing;
  signing.identifier = "com.example.helper";
  write(contents_ / "MacOS/helper", resigned(helper, signing));
  EXPECT_THAT(
      signatureFindings(analyse(app)),
      ElementsAre(app.string() +
                  ": error: changed after signing: 1 item of nested code differs from the seal (MacOS/helper)"));
}

// A framework's seal is in Versions/A, its Info.plist in Resources: its binary carries what
// changed, wherever the walk finds it.
TEST_P(SignedBundle, AFrameworkIsCheckedWithItsBinary) {
  const fs::path version = contents_ / "Frameworks/Y.framework/Versions/A";
  writeText("Frameworks/Y.framework/Versions/A/Resources/Info.plist", "<plist><dict/></plist>");
  writeText("Frameworks/Y.framework/Versions/A/Resources/f.txt", "framework");
  const std::string seal = resourceSeal({{"Resources/f.txt", sealedFile("framework")}});
  writeText("Frameworks/Y.framework/Versions/A/_CodeSignature/CodeResources", seal);
  FixtureRecipe recipe;
  recipe.name = "Y";
  recipe.kind = FixtureKind::Dylib;
  recipe.source = "int lib(void) { return 1; }\n";
  recipe.target = obrelle::testing::kArm64;
  recipe.linkerDirectory = lld19Directory();
  recipe.libraries = {stubLibSystem(recipe.target)};
  recipe.installName = "@executable_path/../Frameworks/Y.framework/Versions/A/Y";
  const fs::path linked = buildFixture(recipe);
  SignatureRecipe signing;
  signing.identifier = "com.example.y";
  signing.infoPlist = readBytes(version / "Resources/Info.plist");
  signing.codeResources = Bytes(seal.begin(), seal.end());
  const fs::path binary = version / "Y";
  write(binary, resigned(readBytes(linked), signing));
  const fs::path app = contents_ / "MacOS" / "X";
  write(app, readBytes(arm64Fixture("app", FixtureKind::Executable, {linked})));
  EXPECT_THAT(signatureFindings(analyse(app)), IsEmpty());

  writeText("Frameworks/Y.framework/Versions/A/Resources/f.txt", "changed");
  writeText("Frameworks/Y.framework/Versions/A/Resources/Info.plist", "<plist><dict></dict></plist>");
  const std::string changed = binary.string() + ": error: changed after signing: ";
  EXPECT_THAT(signatureFindings(analyse(app)),
              ElementsAre(changed + "Info.plist differs", changed + "1 sealed resource differs (Resources/f.txt)"));
}

INSTANTIATE_TEST_SUITE_P(Tools, SignedBundle, ::testing::Values(Tool::InProcess), toolName);

INSTANTIATE_TEST_SUITE_P(Tools, SignatureAnalysis, ::testing::Values(Tool::InProcess), toolName);

}  // namespace
}  // namespace obrelle::endtoend
