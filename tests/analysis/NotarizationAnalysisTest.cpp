// What the notary service would refuse, judged in a walk: executables signed anew with the
// tests' own Developer ID-like certificates (their root trusted by this suite alone), each
// with one fault; when the checks run; the stapled ticket; and a library entry that leads
// to a file that is no library.
#include <fstream>

#include "analysis/EndToEnd.h"
#include "analysis/WalkResultDictionary.h"
#include "inspection/CodeSignatureSigner.h"
#include "support/SignatureBytes.h"
#include "support/TestSigning.h"

namespace obrelle::endtoend {
namespace {

using obrelle::testing::arm64Fixture;
using obrelle::testing::Bytes;
using obrelle::testing::lld19Directory;
using obrelle::testing::readBytes;
using obrelle::testing::resigned;
using obrelle::testing::SignatureRecipe;
using obrelle::testing::SignerOptions;
using obrelle::testing::stubLibSystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// How the main executable is signed: the certificate's options, and the signature's own.
struct Signing {
  SignerOptions signer;
  bool adHoc = false;
  bool runtime = true;
  std::vector<std::uint8_t> hashTypes = {2};
  std::vector<std::string> entitlements;
};

class NotarizationAnalysis : public EndToEnd {
 protected:
  static void SetUpTestSuite() { obrelle::testing::trustRootForTesting(obrelle::testing::testRootPem()); }

  static Bytes signedAs(const fs::path& fixture, const Signing& how) {
    SignatureRecipe recipe;
    recipe.identifier = "com.example.app";
    recipe.hashTypes = how.hashTypes;
    recipe.flags = (how.runtime ? 0x10000 : 0) | (how.adHoc ? 0x2 : 0);
    if (!how.entitlements.empty()) recipe.entitlements = obrelle::testing::entitlementsXml(how.entitlements);
    if (!how.adHoc) {
      recipe.team = how.signer.team;
      const SignerOptions options = how.signer;
      recipe.signCms = [options](std::span<const unsigned char> directory) {
        return obrelle::testing::testCmsSignature(options, directory);
      };
    }
    return resigned(readBytes(fixture), recipe);
  }

  fs::path write(const fs::path& relative, const Bytes& bytes) {
    const fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::permissions(path, static_cast<fs::perms>(0755));
    return path;
  }

  static InfoDictionaryRef analyse(const fs::path& path, bool notarization = false) {
    WalkSettings settings;
    settings.checkNotarization = notarization;
    InfoDictionaryRef result = walkResultDictionary(inspectProgram({path.string()}, settings));
    expectEveryFindingCoded(*result);
    return result;
  }

  // The codes of one record's findings that are about notarization, worst first, or their texts.
  static std::vector<std::string> notarizationCodes(const InfoDictionaryRef& result, const fs::path& path,
                                                    bool texts = false) {
    std::vector<std::string> found;
    for (const Severity severity : kFindingSeverities)
      for (const Finding& finding : findingsOf(*record(result, path), severity))
        if (finding.code.starts_with("notarization-")) found.push_back(texts ? finding.text : finding.code);
    return found;
  }
};

TEST_P(NotarizationAnalysis, ADeveloperIdExecutableReadyForTheServiceHasNoFinding) {
  const fs::path app = write("good/app", signedAs(arm64Fixture("app", FixtureKind::Executable), {}));
  const InfoDictionaryRef result = analyse(app);
  for (const Severity severity : kFindingSeverities) EXPECT_THAT(findingsOf(*record(result, app), severity), IsEmpty());
  const InfoDictionaryRef signature = record(result, app)->dictionaryForKey(key::kSignature);
  ASSERT_TRUE(signature);
  EXPECT_EQ(*signature->stringForKey("authority"), "Developer ID Application: Test Team (TESTTEAM01)");
  EXPECT_EQ(*signature->stringForKey("summary"), "Developer ID Application: Test Team (TESTTEAM01)");
  EXPECT_EQ(*signature->stringForKey("team"), "TESTTEAM01");
  EXPECT_EQ(*signature->objectForKey("chainVerified")->boolean(), true);
  ASSERT_TRUE(signature->stringForKey("timestamp"));
  EXPECT_EQ(signature->stringForKey("timestamp")->size(), 20u);
}

// Each fault alone on a main executable signed with a Developer ID certificate, which is
// what turns the checks on.
TEST_P(NotarizationAnalysis, EachFaultGivesItsCode) {
  struct Case {
    std::string name;
    Signing signing;
    std::vector<std::string> extraLinkArgs;
    std::vector<std::string> codes;
    std::string text;  // of the first notarization finding
  };
  Signing noTimestamp, noRuntime, debuggable, sha1Only, untrusted, unmarkedIssuer, otherStamp;
  noTimestamp.signer.timestamp = false;
  otherStamp.signer.timestampOfOtherBytes = true;
  noRuntime.runtime = false;
  debuggable.entitlements = {"com.apple.security.get-task-allow"};
  sha1Only.hashTypes = {1};
  untrusted.signer.trustedRoot = false;
  unmarkedIssuer.signer.issuerMarker = false;
  const std::vector<Case> cases = {
      {"no_timestamp", noTimestamp, {}, {"notarization-timestamp"}, "the signature has no secure timestamp"},
      {"other_stamp",
       otherStamp,
       {},
       {"notarization-timestamp"},
       "no secure timestamp: the timestamp token stamps another signature"},
      {"no_runtime", noRuntime, {}, {"notarization-hardened-runtime"}, "an executable without the hardened runtime"},
      {"get_task_allow",
       debuggable,
       {},
       {"notarization-get-task-allow"},
       "has the com.apple.security.get-task-allow entitlement"},
      {"sha1_only", sha1Only, {}, {"notarization-digest"}, "no code directory with SHA-256 hashes (SHA-1 only)"},
      {"untrusted",
       untrusted,
       {},
       {"notarization-certificate"},
       "not signed with a valid Developer ID certificate: the certificate chain of Developer ID Application: Test "
       "Team (TESTTEAM01) does not verify: it does not lead to Apple's root certificate"},
      {"unmarked_issuer",
       unmarkedIssuer,
       {},
       {"notarization-certificate"},
       "not signed with a valid Developer ID certificate: the issuer of Developer ID Application: Test Team "
       "(TESTTEAM01) is not the Developer ID Certification Authority (no 1.2.840.113635.100.6.2.6)"},
      {"sdk_10_8",
       {},
       {"-Wl,-platform_version,macos,11.0,10.8"},
       {"notarization-sdk"},
       "built with the macOS 10.8 SDK, older than 10.9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path fixture = arm64Fixture("app_" + c.name, FixtureKind::Executable, {}, c.extraLinkArgs);
    const fs::path app = write(c.name + "/app", signedAs(fixture, c.signing));
    const InfoDictionaryRef result = analyse(app);
    EXPECT_EQ(notarizationCodes(result, app), c.codes);
    const std::vector<std::string> texts = notarizationCodes(result, app, true);
    EXPECT_EQ(texts.empty() ? "" : texts.front(), c.text);
  }
}

// Without a Developer ID signature on the main executable nothing is judged, unless asked:
// then code signed ad hoc, or with a development certificate, fails.
TEST_P(NotarizationAnalysis, TheChecksRunForDeveloperIdOrWhenAsked) {
  Signing adHoc, development;
  adHoc.adHoc = true;
  adHoc.runtime = false;
  development.signer.commonName = "Apple Development: Test Person (TESTTEAM01)";
  development.signer.leafMarker = false;
  const fs::path adHocApp = write("adhoc/app", signedAs(arm64Fixture("app", FixtureKind::Executable), adHoc));
  const fs::path developmentApp =
      write("development/app", signedAs(arm64Fixture("app", FixtureKind::Executable), development));
  EXPECT_THAT(notarizationCodes(analyse(adHocApp), adHocApp), IsEmpty());
  EXPECT_THAT(notarizationCodes(analyse(developmentApp), developmentApp), IsEmpty());
  EXPECT_THAT(notarizationCodes(analyse(adHocApp, true), adHocApp),
              ElementsAre("notarization-certificate", "notarization-timestamp", "notarization-hardened-runtime"));
  const InfoDictionaryRef result = analyse(developmentApp, true);
  EXPECT_THAT(notarizationCodes(result, developmentApp), ElementsAre("notarization-certificate"));
  EXPECT_EQ(notarizationCodes(result, developmentApp, true).front(),
            "not signed with a valid Developer ID certificate: signed by Apple Development: Test Person "
            "(TESTTEAM01), not a Developer ID Application certificate (no 1.2.840.113635.100.6.1.13)");
}

// Every file of the walk is judged: a library the Developer ID executable loads that only
// the linker signed fails the certificate and the timestamp, not the hardened runtime,
// which libraries do not need.
TEST_P(NotarizationAnalysis, TheLibrariesOfTheWalkAreJudgedToo) {
  const fs::path library = arm64Fixture("libkit.dylib", FixtureKind::Dylib);
  const fs::path fixture = arm64Fixture("app_with_kit", FixtureKind::Executable, {library});
  const fs::path app = write("kit/app", signedAs(fixture, {}));
  const fs::path placed = place(library, "kit/libkit.dylib");
  const InfoDictionaryRef result = analyse(app);
  EXPECT_THAT(notarizationCodes(result, app), IsEmpty());
  EXPECT_THAT(notarizationCodes(result, placed), ElementsAre("notarization-certificate", "notarization-timestamp"));
  EXPECT_EQ(notarizationCodes(result, placed, true).front(),
            "not signed with a valid Developer ID certificate: only linker-signed");
}

// A ticket stapled to the application (Contents/CodeResources) or not.
TEST_P(NotarizationAnalysis, AnApplicationWithoutAStapledTicketIsNamed) {
  const fs::path bundle = appBundle("X", arm64Fixture("app", FixtureKind::Executable));
  const fs::path app = write("X.app/Contents/MacOS/X", signedAs(arm64Fixture("app", FixtureKind::Executable), {}));
  EXPECT_THAT(findings(record(analyse(app), app), "comment"),
              ElementsAre("no notarization ticket is stapled to " + bundle.string() +
                          ": Gatekeeper asks the notary service for it online at first launch"));
  std::ofstream(bundle / "Contents" / "CodeResources") << "ticket";
  EXPECT_THAT(notarizationCodes(analyse(app), app), IsEmpty());
}

// An application's helpers, XPC services and login items run as processes of their own, which
// nothing loads: they are judged all the same, on the main executable, by their places. A
// library beside them needs no hardened runtime, and a linked file outside those places, or a
// folder reached through a link, is not looked at.
TEST_P(NotarizationAnalysis, TheApplicationsOtherExecutablesAreJudged) {
  const fs::path bundle = appBundle("X", arm64Fixture("app", FixtureKind::Executable));
  const fs::path app = write("X.app/Contents/MacOS/X", signedAs(arm64Fixture("app", FixtureKind::Executable), {}));
  std::ofstream(bundle / "Contents" / "CodeResources") << "ticket";
  const fs::path helper = arm64Fixture("helper", FixtureKind::Executable);
  place(helper, bundle / "Contents/Helpers/helper");
  Signing noRuntime;
  noRuntime.runtime = false;
  write("X.app/Contents/XPCServices/Fetch.xpc/Contents/MacOS/Fetch", signedAs(helper, noRuntime));
  write("X.app/Contents/Library/LoginItems/Start.app/Contents/MacOS/Start", signedAs(helper, {}));
  place(arm64Fixture("libside.dylib", FixtureKind::Dylib), bundle / "Contents/MacOS/libside.dylib");
  place(helper, bundle / "Contents/Resources/tool");
  // A link that would lead the look out of the bundle is not followed.
  place(helper, dir_ / "elsewhere/Contents/MacOS/Other");
  fs::create_directory_symlink(dir_ / "elsewhere", bundle / "Contents/Library/LoginItems/Away.app");
  fs::create_directory_symlink(dir_ / "elsewhere/Contents/MacOS", bundle / "Contents/Library/LaunchServices");
  const InfoDictionaryRef result = analyse(app);
  EXPECT_THAT(notarizationCodes(result, app, true),
              ElementsAre("Helpers/helper: not signed with a valid Developer ID certificate: only linker-signed",
                          "Helpers/helper: the signature has no secure timestamp",
                          "Helpers/helper: an executable without the hardened runtime",
                          "XPCServices/Fetch.xpc/Contents/MacOS/Fetch: an executable without the hardened runtime"));
}

INSTANTIATE_TEST_SUITE_P(Tools, NotarizationAnalysis, ::testing::Values(Tool::InProcess), toolName);

}  // namespace
}  // namespace obrelle::endtoend
