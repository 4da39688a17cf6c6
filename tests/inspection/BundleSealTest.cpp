// A bundle's resource seal against its files: a bundle laid out here with a seal of real
// hashes, then changed one way at a time; seals that are broken or name paths out of the
// bundle; links that would lead out of it or round in a circle; and nested code, signed by
// the linker, against the code directory hash the seal names.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "inspection/BundleSeal.h"
#include "inspection/BundleSealReading.h"
#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"
#include "support/ResourceSealBytes.h"
#include "support/SignatureBytes.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Parent folders are made first, so a case can name a deep path such as
// Frameworks/Z.framework/Versions/A/Z in one call. Writing to a path that holds a link would
// follow it, which is why the cases that put a file where a link was, or the reverse, remove the
// old entry first.
void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  writeBytes(path, Bytes(text.begin(), text.end()));
}

// X.app/Contents with a main executable, resources of every kind the seal lists, a nested
// framework, and a seal of them all, with one optional file that is not there.
fs::path sealedBundle(const std::string& testName) {
  const fs::path contents = scratchDirectory(testName) / "X.app" / "Contents";
  // create_symlink below throws when its path exists, so what an earlier run left here has to go
  // before the bundle is laid out again.
  fs::remove_all(contents);
  writeText(contents / "MacOS/X", "code");
  writeText(contents / "Info.plist", "<plist/>");
  writeText(contents / "Resources/a.txt", "alpha");
  writeText(contents / "Resources/b.txt", "beta");
  writeText(contents / "Resources/en.lproj/c.strings", "gamma");
  // The link's text is relative to Resources, and the seal records that same text, not the bytes
  // of the file it leads to.
  fs::create_symlink("a.txt", contents / "Resources/link");
  writeText(contents / "Frameworks/Y.framework/Versions/A/Y", "nested code");
  // The seal lists neither the main executable, nor Info.plist, nor itself. The Unchanged case
  // expects nothing added, so the check has to leave these three out on its own account.
  writeText(contents / "_CodeSignature/CodeResources",
            resourceSeal({{"Resources/a.txt", sealedFile("alpha")},
                          {"Resources/b.txt", sealedFile("beta")},
                          {"Resources/en.lproj/c.strings", sealedFileShortForm("gamma")},
                          {"Resources/link", sealedSymlink("a.txt")},
                          {"Resources/absent.txt", sealedFile("absent", true)},
                          {"Frameworks/Y.framework", sealedNestedCode()}}));
  return contents;
}

// The root is the Contents folder, and the two paths after it are relative to that root. They need
// not exist: the bundle of the large file test holds neither and still comes out clean.
BundleSealCheck checked(const fs::path& contents) {
  return checkBundleSeal({BundleSealLayout::Kind::Application, contents.string(), "MacOS/X", "Info.plist"});
}

// One change to the sealed bundle and the three lists it should give. The lists default to empty,
// so a case states those up to the last it needs: a missing file is written {}, {"..."} because
// differing comes first. They are compared as whole vectors, so several paths must stand in the
// order the check reports them.
struct ChangeCase {
  ChangeCase(std::string n, std::function<void(const fs::path&)> c, Paths d = {}, Paths m = {}, Paths a = {})
      : name(std::move(n)), change(std::move(c)), differing(std::move(d)), missing(std::move(m)), added(std::move(a)) {}
  std::string name;
  std::function<void(const fs::path&)> change;
  Paths differing, missing, added;

  // GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
  // otherwise dump the object's bytes.
  friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }
};

const std::vector<ChangeCase>& changeCases() {
  static const std::vector<ChangeCase> cases = {
      {"Unchanged", [](const fs::path&) {}, {}, {}, {}},
      {"ResourceChanged", [](const fs::path& c) { writeText(c / "Resources/a.txt", "ALPHA"); }, {"Resources/a.txt"}},
      {"ShortFormChanged",
       [](const fs::path& c) { writeText(c / "Resources/en.lproj/c.strings", "GAMMA"); },
       {"Resources/en.lproj/c.strings"}},
      {"ResourceRemoved", [](const fs::path& c) { fs::remove(c / "Resources/b.txt"); }, {}, {"Resources/b.txt"}},
      {"LocalizationRemoved",
       [](const fs::path& c) { fs::remove_all(c / "Resources/en.lproj"); },
       {},
       {"Resources/en.lproj/c.strings"}},
      {"ResourceAdded",
       [](const fs::path& c) { writeText(c / "Resources/new.txt", "new"); },
       {},
       {},
       {"Resources/new.txt"}},
      {"OmittedFilesAdded",
       [](const fs::path& c) {
         // None of these four paths is in the seal, yet none may be reported: a file that the seal
         // has no entry for counts as added only if the rules would have sealed it.
         writeText(c / "Resources/.DS_Store", "finder");
         writeText(c / ".DS_Store", "finder");
         writeText(c / "PkgInfo", "APPL????");
         writeText(c / "Info.plist", "<plist><dict/></plist>");  // the signature covers it, not the seal
       }},
      {"OptionalFilePresent", [](const fs::path& c) { writeText(c / "Resources/absent.txt", "absent"); }},
      {"OptionalFileChanged",
       [](const fs::path& c) { writeText(c / "Resources/absent.txt", "other"); },
       {"Resources/absent.txt"}},
      {"SymlinkRetargeted",
       [](const fs::path& c) {
         // create_symlink does not replace an existing link, hence the removal. The new target
         // exists, so the link still resolves; what differs is its text, b.txt against the sealed
         // a.txt.
         fs::remove(c / "Resources/link");
         fs::create_symlink("b.txt", c / "Resources/link");
       },
       {"Resources/link"}},
      {"SymlinkReplacedByItsTarget",
       [](const fs::path& c) {
         // Reading the path gives alpha before and after. The entry seals a link, though, so a
         // plain file in its place differs whatever its bytes are. Without the removal the write
         // would go through the link to a.txt and leave the link standing.
         fs::remove(c / "Resources/link");
         writeText(c / "Resources/link", "alpha");
       },
       {"Resources/link"}},
      // The link's target has the sealed bytes, but the seal sealed a file, and a link may lead anywhere.
      {"FileReplacedByLinkOutTheBundle",
       [](const fs::path& c) {
         // Two parents up from Contents is the scratch folder that holds X.app. The link below
         // starts in Resources, so it needs three steps up to reach the same place: Contents,
         // X.app, then the scratch folder.
         writeText(c.parent_path().parent_path() / "outside.txt", "alpha");
         fs::remove(c / "Resources/a.txt");
         fs::create_symlink("../../../outside.txt", c / "Resources/a.txt");
       },
       {"Resources/a.txt"}},
      {"FolderLinkedOutTheBundle",
       [](const fs::path& c) {
         // The move keeps the folder's bytes, so c.strings can still be opened through the link
         // with its sealed content. It has to count as differing, not as missing and not as
         // intact, because the way to it leaves the bundle. The link is a path the seal does not
         // list, so it is added as well.
         fs::rename(c / "Resources/en.lproj", c.parent_path().parent_path() / "en.lproj");
         fs::create_symlink("../../../en.lproj", c / "Resources/en.lproj");
       },
       {"Resources/en.lproj/c.strings"},
       {},
       {"Resources/en.lproj"}},
      // Folder links are listed, not entered: the walk ends.
      {"FolderLinkCycle",
       [](const fs::path& c) { fs::create_directory_symlink("..", c / "Resources/loop"); },
       {},
       {},
       {"Resources/loop"}},
      {"NestedCodeRemoved",
       [](const fs::path& c) { fs::remove_all(c / "Frameworks/Y.framework"); },
       {},
       {"Frameworks/Y.framework"}},
      {"NestedCodeAdded",
       [](const fs::path& c) {
         // A new framework is reported once, by its folder, not file by file. The helper is
         // reported by its own path. The extra file inside Y.framework appears in no list, as the
         // outer seal has one entry for that framework as a whole.
         writeText(c / "Frameworks/Z.framework/Versions/A/Z", "more code");
         writeText(c / "MacOS/helper", "helper code");
         writeText(c / "Frameworks/Y.framework/Versions/A/Resources/extra", "its own seal's business");
       },
       {},
       {},
       {"Frameworks/Z.framework", "MacOS/helper"}},
  };
  return cases;
}

class SealChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SealChange, FindsWhatDiffersIsMissingOrWasAdded) {
  const ChangeCase& change = GetParam();
  // The case's name in the folder's name gives each case a bundle of its own, so no change is seen
  // by another case, even when tests run side by side.
  const fs::path contents = sealedBundle("BundleSeal" + change.name);
  change.change(contents);
  const BundleSealCheck check = checked(contents);
  // Empty lists would also be what an unread seal gives, so the test stops here, with the problem
  // in its message, before it compares them.
  ASSERT_TRUE(check.read) << check.problem;
  EXPECT_EQ(check.differing, change.differing);
  // Y.framework holds plain text where its executable should be, and it is still not reported: its
  // entry gives no code directory hash to compare with.
  EXPECT_EQ(check.nestedDiffering, Paths{});
  EXPECT_EQ(check.missing, change.missing);
  EXPECT_EQ(check.added, change.added);
  EXPECT_EQ(check.unreadable, Paths{});
  EXPECT_EQ(check.version, 2) << "files2, not the files list kept beside it for older systems";
  // The nested and unreadable lists were found empty above, so here clean() depends on these three
  // lists. Any one of them with a path in it makes the bundle unclean.
  EXPECT_EQ(check.clean(), change.differing.empty() && change.missing.empty() && change.added.empty());
}

// The names become parts of test names, so each must be unique and made of letters, digits and
// underscores; GoogleTest refuses others when it registers the tests.
INSTANTIATE_TEST_SUITE_P(Bundles, SealChange, ::testing::ValuesIn(changeCases()),
                         [](const auto& test) { return test.param.name; });

// A seal text with one of two outcomes. With a problem, the seal as a whole is refused and the
// check gives that text; without one, it is read and the bad entries are listed. An absent seal
// and an empty one are different cases, which is why the text is optional.
struct BrokenSealCase {
  BrokenSealCase(std::string n, std::optional<std::string> s, std::string p, Paths u = {})
      : name(std::move(n)), seal(std::move(s)), problem(std::move(p)), unreadable(std::move(u)) {}
  std::string name;
  std::optional<std::string> seal;  // none: no CodeResources at all
  std::string problem;              // empty: read, with these entries unreadable
  Paths unreadable;
};

// Opens the plist element and leaves it open, so each user adds the content and the closing tag.
// The XML declaration has to be the first thing in the file, so nothing may be put before this.
const std::string kPlistHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";

TEST(BundleSeal, BrokenSealsAndEntriesAreNamed) {
  // A files2 or rules2 of the wrong type is an error even with a good files beside it: there is no
  // falling back to version 1. In BadEntries the first four have good hashes under paths that
  // climb, are absolute or are not in plain form; the next four have plain paths with unusable
  // values, such as AAAA, which is three bytes of data and no hash. The last entry is good and
  // matches its file. The expected list is sorted by path, not in the order written.
  const std::vector<BrokenSealCase> cases = {
      {"Absent", std::nullopt, "not readable"},
      {"Empty", "", "not a property list"},
      {"Text", "files2 = nothing;", "not a property list"},
      {"TruncatedXml", kPlistHead + "<dict><key>files2</key><dict>", "not a property list"},
      {"ArrayAtTop", kPlistHead + "<array/></plist>", "not a property list"},
      {"NoFileList", kPlistHead + "<dict><key>rules2</key><dict/><key>rules</key><dict/></dict></plist>",
       "no files2 or files dictionary"},
      {"Files2NotADictionary", kPlistHead + "<dict><key>files2</key><array/><key>files</key><dict/></dict></plist>",
       "files2 is not a dictionary"},
      {"FilesNotADictionary", kPlistHead + "<dict><key>files</key><string>none</string></dict></plist>",
       "files is not a dictionary"},
      {"Rules2NotADictionary", kPlistHead + "<dict><key>files2</key><dict/><key>rules2</key><true/></dict></plist>",
       "rules2 is not a dictionary"},
      {"RulesNotADictionary", kPlistHead + "<dict><key>files</key><dict/><key>rules</key><array/></dict></plist>",
       "rules is not a dictionary"},
      {"BadEntries",
       resourceSeal({{"../escape", sealedFile("x")},
                     {"/etc/passwd", sealedFile("x")},
                     {"Resources/./a.txt", sealedFile("alpha")},
                     {"Resources//a.txt", sealedFile("alpha")},
                     {"Resources/text", "<string>not a hash</string>"},
                     {"Resources/short", "<dict><key>hash2</key><data>AAAA</data></dict>"},
                     {"Resources/nothing", "<dict><key>optional</key><true/></dict>"},
                     {"Resources/link", "<dict><key>symlink</key><integer>1</integer></dict>"},
                     {"Resources/a.txt", sealedFile("alpha")}}),
       "",
       {"../escape", "/etc/passwd", "Resources/./a.txt", "Resources//a.txt", "Resources/link", "Resources/nothing",
        "Resources/short", "Resources/text"}},
  };
  for (const BrokenSealCase& broken : cases) {
    // The loop runs many cases in one test, so a failure has to carry the name of its case. The
    // checks below are EXPECT, not ASSERT, so one bad case does not hide those after it.
    SCOPED_TRACE(broken.name);
    const fs::path contents = scratchDirectory("BrokenSeal" + broken.name) / "Contents";
    fs::remove_all(contents);
    // In the cases with a problem this file is in no list the check could read, and it still must
    // not be called added: without a usable seal there is nothing to compare it with.
    writeText(contents / "Resources/a.txt", "alpha");
    // An empty string still writes a file, of no bytes. Without a seal text the folder is made and
    // left empty, so what fails is the reading of CodeResources itself.
    if (broken.seal)
      writeText(contents / "_CodeSignature/CodeResources", *broken.seal);
    else
      fs::create_directories(contents / "_CodeSignature");
    const BundleSealCheck check = checked(contents);
    EXPECT_EQ(check.read, broken.problem.empty());
    EXPECT_EQ(check.problem, broken.problem);
    EXPECT_EQ(check.unreadable, broken.unreadable);
    EXPECT_EQ(check.differing, Paths{});
    // Resources/text, short, nothing and link are not in this bundle. Their entries are
    // unreadable, so they are reported as that and not a second time as missing.
    EXPECT_EQ(check.missing, Paths{});
    // The files named by unreadable entries exist; they are not called added either.
    EXPECT_EQ(check.added, Paths{});
    // For BadEntries the other lists are empty and the seal was read, so the unreadable entries
    // alone are enough to make the bundle unclean.
    EXPECT_FALSE(check.clean());
  }
}

// A seal of the obsolete version 1 lists its files under files, by SHA-1 (as data, or in a
// dictionary with "optional"), with its rules beside them: checked as one of version 2 is.
TEST(BundleSeal, AVersion1SealIsCheckedByItsFiles) {
  const fs::path contents = scratchDirectory("SealVersion1") / "X.app" / "Contents";
  fs::remove_all(contents);
  writeText(contents / "MacOS/X", "code");
  // This file is in the same place as the helper that NestedCodeAdded expects to be reported. Here
  // the check has to go by the version 1 rules, so it is left alone.
  writeText(contents / "MacOS/helper", "no rule of version 1 seals it");
  writeText(contents / "Info.plist", "<plist/>");
  writeText(contents / "version.plist", "<plist/>");
  writeText(contents / "Resources/a.txt", "alpha");
  writeText(contents / "Resources/b.txt", "beta");
  writeText(contents / "Resources/en.lproj/c.strings", "gamma");
  writeText(contents / "_CodeSignature/CodeResources",
            resourceSealVersion1({{"Resources/a.txt", sealedFileVersion1("alpha")},
                                  {"Resources/b.txt", sealedFileShortForm("beta")},
                                  {"Resources/en.lproj/c.strings", sealedFileVersion1("gamma", true)},
                                  {"Resources/absent.txt", sealedFileVersion1("absent", true)},
                                  {"version.plist", sealedFileVersion1("<plist/>")}}));
  // The clean result covers both forms of an entry, an optional file that is there, an optional
  // one that is not, and the helper that no rule seals.
  BundleSealCheck check = checked(contents);
  ASSERT_TRUE(check.read) << check.problem;
  EXPECT_EQ(check.version, 1);
  EXPECT_TRUE(check.clean());

  // Four changes against the seal already written, one for each outcome: a.txt differs, b.txt is
  // missing, new.txt is added, and locversion.plist shows up nowhere. One check has to sort them
  // all correctly.
  writeText(contents / "Resources/a.txt", "ALPHA");
  fs::remove(contents / "Resources/b.txt");
  writeText(contents / "Resources/new.txt", "new");
  writeText(contents / "Resources/en.lproj/locversion.plist", "omitted by a rule");
  check = checked(contents);
  ASSERT_TRUE(check.read) << check.problem;
  EXPECT_EQ(check.differing, Paths{"Resources/a.txt"});
  EXPECT_EQ(check.missing, Paths{"Resources/b.txt"});
  EXPECT_EQ(check.added, Paths{"Resources/new.txt"});
  EXPECT_EQ(check.unreadable, Paths{});
}

// Rules whose patterns do not compile, or would take exponential time, seal nothing; the
// others still decide, by weight.
TEST(BundleSeal, RulesDecideByWeightAndUnusablePatternsSealNothing) {
  const fs::path contents = scratchDirectory("SealRules") / "Contents";
  fs::remove_all(contents);
  writeText(contents / "Resources/kept.txt", "kept");
  // Two rules match this path: ^Resources/ with weight 20, which seals, and \.log$ with weight 30,
  // which omits. The heavier one decides, so the log is not reported.
  writeText(contents / "Resources/skipped.log", "log");
  // The b at the end keeps ((a*)*)\1$ from matching, and a backtracking matcher would try the very
  // many ways to divide the a's before it gave up. The test ends promptly only if that pattern is
  // not run so.
  writeText(contents / "Resources/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "b");
  writeText(contents / "Other/free.txt", "unsealed");
  // files2 is empty, so each file that the rules seal is reported as added; the added list thus
  // shows what the rules decided. One weight is an integer and the other a real, and both have to
  // be understood. Other/ has the value false, which seals nothing.
  writeText(contents / "_CodeSignature/CodeResources",
            kPlistHead +
                "<dict><key>files2</key><dict/><key>rules2</key><dict>"
                "<key>^Resources/</key><dict><key>weight</key><integer>20</integer></dict>"
                "<key>\\.log$</key><dict><key>omit</key><true/><key>weight</key><real>30</real></dict>"
                "<key>^Resources/[</key><true/>"
                "<key>^Resources/((a*)*)\\1$</key><dict><key>omit</key><true/><key>weight</key><real>99</real></dict>"
                "<key>^Other/</key><false/>"
                "</dict></dict></plist>");
  const BundleSealCheck check = checked(contents);
  ASSERT_TRUE(check.read);
  EXPECT_EQ(check.added,
            (Paths{"Resources/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab",
                   "Resources/kept.txt"}));
  // The unusable patterns come in the order of the seal. Sorted, the one with ( would stand before
  // the one with [.
  EXPECT_EQ(check.unusableRules, (Paths{"^Resources/[", "^Resources/((a*)*)\\1$"}));
  EXPECT_FALSE(check.clean());
}

// The rules' patterns as POSIX extended expressions: searched for anywhere in the whole path
// unless anchored, ^ and $ at its ends alone, . matching any byte.
TEST(SealRules, PatternsAreMatchedAsPosixExtendedExpressions) {
  struct Case {
    std::string pattern, path;
    bool matches;
  };
  // The unanchored [[:digit:]]{2} finds the 10 inside v10. ^a{2,3}b fails on aaaab: after two or
  // three a's from the start the next byte is another a, and the b comes after four.
  const std::vector<Case> cases = {
      {"^Resources/", "Resources/a.txt", true},
      {"^Resources/", "Other/Resources/a.txt", false},
      {"\\.lproj/", "Resources/en.lproj/c.strings", true},
      {"^(.*/)?\\.DS_Store$", "Resources/x/.DS_Store", true},
      {"^(.*/)?\\.DS_Store$", "Resources/.DS_Store.old", false},
      {"^[^/]+$", "PkgInfo", true},
      {"^[^/]+$", "MacOS/X", false},
      {"^(Frameworks|PlugIns)/", "PlugIns/Kit.plugin", true},
      {"[[:digit:]]{2}", "v10", true},
      {"^a{2,3}b", "aaaab", false},
      {"^x$", "a\nx", false},  // no line of the path is the path
      {"^a.x$", "a\nx", true},
      {"^Resources/\xe9", "Resources/\xe9t\xe9", true},  // bytes, whatever their encoding
      // The C library's regcomp takes memory exponential in the number of +s.
      {"^Resources/a" + std::string(40, '+') + "$", "Resources/aaa", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " on " + c.path);
    // One rule at a time, with the other members at their defaults, so the result depends on this
    // pattern alone.
    const seal::SealRules rules({seal::SealRule{c.pattern}});
    // A refused pattern also gives Unmatched. Without this check, the cases that expect no match
    // would pass for a pattern that was not compiled at all.
    EXPECT_EQ(rules.unusable(), Paths{});
    EXPECT_EQ(rules.sealingOf(c.path), c.matches ? seal::Sealing::Sealed : seal::Sealing::Unmatched);
  }
}

// What POSIX does not have (Perl's classes and groups), back-references, a pattern whose
// compiled form would pass the memory a rule may take and one longer than any seal needs are
// left out; so is every rule past what a seal's rules may take together. The others decide.
TEST(SealRules, RulesThatDoNotCompileWithinTheirBudgetSealNothing) {
  std::string tooLarge;
  // Eleven characters thirty times is a pattern of 330, well short of the 2000 x's below, but it
  // stands for 30,000 digits in a row. It is its compiled size that has it refused, not its
  // length.
  for (int i = 0; i < 30; ++i) tooLarge += "[0-9]{1000}";
  const Paths refused = {"^Resources/[", "^((a*)*)\\1$", "\\d", "(?i)x", tooLarge, std::string(2000, 'x')};
  std::vector<seal::SealRule> rules;
  for (const std::string& pattern : refused) rules.push_back({pattern, 100, true});
  rules.push_back({"^Resources/"});
  const seal::SealRules compiled(rules);
  EXPECT_EQ(compiled.unusable(), refused);
  // The path ends in a digit, which \d would find if it were read as Perl's class. Sealed shows
  // that the last rule alone decided.
  EXPECT_EQ(compiled.sealingOf("Resources/1"), seal::Sealing::Sealed);

  std::vector<seal::SealRule> many;
  // Each pattern is anchored at both ends, so r25 is not matched by the rule for r255 or the other
  // way round, and a path tells whether its one rule was kept.
  for (int i = 0; i < 300; ++i) many.push_back({"^r" + std::to_string(i) + "$"});
  const seal::SealRules some(many);
  // Of 300 rules the first 256, r0 to r255, are kept and 44 are left over. ASSERT guards the call
  // of front() below, which needs a list that is not empty.
  ASSERT_EQ(some.unusable().size(), 44u);
  EXPECT_EQ(some.unusable().front(), "^r256$");
  EXPECT_EQ(some.sealingOf("r255"), seal::Sealing::Sealed);
  EXPECT_EQ(some.sealingOf("r256"), seal::Sealing::Unmatched);
}

// A file larger than any the reader keeps in memory is hashed in full, as it is read: a
// sparse file, so the disk holds none of it.
TEST(BundleSeal, ALargeFileIsHashedWhole) {
  const fs::path contents = scratchDirectory("SealLargeFile") / "Contents";
  fs::remove_all(contents);
  const std::size_t size = std::size_t{80} << 20;
  // resize_file needs a file to work on, so an empty one is written first. It then grows to 80
  // MiB, or 83,886,080 bytes, and the added part reads as zeros, the same bytes as the string
  // hashed for the seal.
  writeText(contents / "Resources/large.bin", "");
  fs::resize_file(contents / "Resources/large.bin", size);
  writeText(contents / "_CodeSignature/CodeResources",
            resourceSeal({{"Resources/large.bin", sealedFile(std::string(size, '\0'))}}));
  EXPECT_TRUE(checked(contents).clean());

  // One more zero byte. A check that stopped at the sealed length, or at some limit of its own,
  // would still find the sealed hash; the difference shows that reading goes on to the end.
  fs::resize_file(contents / "Resources/large.bin", size + 1);
  EXPECT_EQ(checked(contents).differing, Paths{"Resources/large.bin"});
}

// Nested code as the linker signs it: the build the seal names, another build with another
// signature, the same code unsigned, and a universal file whose second slice is the build
// the seal names.
enum class NestedBuild : std::uint8_t { Sealed, Other, Unsigned, Universal };

fs::path nestedBuild(NestedBuild build) {
  // Sealed and Unsigned share one source and differ in the linker's signing; Other returns 2, so
  // its code, and with it its hash, is different. Universal starts from the same recipe as Sealed,
  // which is what makes its arm64 slice the build the seal names.
  const bool other = build == NestedBuild::Other;
  FixtureRecipe recipe;
  recipe.name = other ? "KitOther" : build == NestedBuild::Unsigned ? "KitUnsigned" : "Kit";
  recipe.kind = FixtureKind::Dylib;
  recipe.source = other ? "int kit(void) { return 2; }\n" : "int kit(void) { return 1; }\n";
  recipe.target = kArm64;
  recipe.linkerDirectory = lld19Directory();
  recipe.libraries = {stubLibSystem(kArm64)};
  recipe.installName = "@rpath/Kit";
  if (build == NestedBuild::Unsigned) recipe.extraArgs = {"-Wl,-no_adhoc_codesign"};
  const fs::path arm = buildFixture(recipe);
  if (build != NestedBuild::Universal) return arm;
  FixtureRecipe intel = recipe;  // ld64.lld 14 does not sign Intel code
  intel.name = "KitIntel";
  intel.target = kIntel64;
  intel.linkerDirectory.clear();
  intel.libraries = {stubLibSystem(kIntel64)};
  // The Intel slice goes first, so a check that looked at the first slice alone would find no
  // matching signature.
  return buildUniversal("KitUniversal", {buildFixture(intel), arm});
}

void copyInto(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  // Two cases put a build beside X.app, which the test does not clear. Without overwrite_existing,
  // copy_file would throw on the copy left by an earlier run.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The name is put into the XML as it is, so it must hold no character that XML would need escaped.
std::string infoPlistNaming(const std::string& executable) {
  return kPlistHead + "<dict><key>CFBundleExecutable</key><string>" + executable + "</string></dict></plist>";
}

// Where the nested code's executable goes, given the contents folder and the build.
using NestedLayout = std::function<void(const fs::path&, const fs::path&)>;

// The usual form of a framework: the code is in version A, Current links to A, and the top Kit
// leads through Current. Each link is relative to its own folder. The links are made without a
// check for old ones, so the framework's folder must be new.
void frameworkLayout(const fs::path& contents, const fs::path& build) {
  const fs::path framework = contents / "Frameworks/Kit.framework";
  copyInto(build, framework / "Versions/A/Kit");
  fs::create_directory_symlink("A", framework / "Versions/Current");
  fs::create_symlink("Versions/Current/Kit", framework / "Kit");
}

void plugInLayout(const fs::path& contents, const fs::path& build) {
  // The executable is named KitPlugIn and the bundle Kit, so the bundle's name cannot be used to
  // find the code; it has to come from Info.plist.
  const fs::path plugIn = contents / "PlugIns/Kit.plugin/Contents";
  copyInto(build, plugIn / "MacOS/KitPlugIn");
  writeText(plugIn / "Info.plist", infoPlistNaming("KitPlugIn"));
}

void helperLayout(const fs::path& contents, const fs::path& build) { copyInto(build, contents / "MacOS/helper"); }

// The build is what the test hands to the layout, not always what ends up inside the nested
// bundle: two layouts below install another build there and put this one outside. The last two
// members default to a seal with a hash that the code matches.
struct NestedCase {
  std::string name;
  std::string entry;  // the seal's path of the nested code
  NestedLayout layout;
  NestedBuild build;
  bool sealsHash = true;  // false: the seal names the requirement alone
  bool differs = false;

  friend void PrintTo(const NestedCase& c, std::ostream* out) { *out << c.name; }
};

const std::string kFramework = "Frameworks/Kit.framework";
const std::string kPlugIn = "PlugIns/Kit.plugin";
const std::string kHelper = "MacOS/helper";

const std::vector<NestedCase>& nestedCases() {
  static const std::vector<NestedCase> cases = {
      {"FrameworkAsSealed", kFramework, frameworkLayout, NestedBuild::Sealed},
      {"FrameworkReplaced", kFramework, frameworkLayout, NestedBuild::Other, true, true},
      {"FrameworkUnsigned", kFramework, frameworkLayout, NestedBuild::Unsigned, true, true},
      {"PlugInAsSealed", kPlugIn, plugInLayout, NestedBuild::Sealed},
      {"PlugInReplaced", kPlugIn, plugInLayout, NestedBuild::Other, true, true},
      {"HelperAsSealed", kHelper, helperLayout, NestedBuild::Sealed},
      {"HelperUnsigned", kHelper, helperLayout, NestedBuild::Unsigned, true, true},
      {"UniversalHelperWithTheSealedSlice", kHelper, helperLayout, NestedBuild::Universal},
      // A requirement binds no one signature: the code need only be there.
      {"RequirementOnlyFramework", kFramework, frameworkLayout, NestedBuild::Other, false},
      {"RequirementOnlyHelper", kHelper, helperLayout, NestedBuild::Unsigned, false},
      // The sealed build lies outside the framework, where its Current link leads.
      {"CurrentLinkLeavesTheFramework", kFramework,
       [](const fs::path& contents, const fs::path& build) {
         // The framework gets the wrong build in version A. Five steps up from Versions
         // (Kit.framework, Frameworks, Contents, X.app, the scratch folder) lead to B, where the
         // right one lies. Following Current would find the sealed hash, so the expected
         // difference shows that the link is not trusted.
         frameworkLayout(contents, nestedBuild(NestedBuild::Other));
         const fs::path versions = contents / "Frameworks/Kit.framework/Versions";
         copyInto(build, contents.parent_path().parent_path() / "B/Kit");
         fs::remove(versions / "Current");
         fs::create_directory_symlink("../../../../../B", versions / "Current");
       },
       NestedBuild::Sealed, true, true},
      // The executable's name leads out of the plug-in, to the sealed build.
      {"ExecutableNameLeavesThePlugIn", kPlugIn,
       [](const fs::path& contents, const fs::path& build) {
         // The plug-in holds the wrong build. From its MacOS folder the name climbs six steps to
         // the scratch folder, where the sealed build lies. The new Info.plist must come after
         // plugInLayout, which writes its own.
         plugInLayout(contents, nestedBuild(NestedBuild::Other));
         copyInto(build, contents.parent_path().parent_path() / "Kit");
         writeText(contents / kPlugIn / "Contents/Info.plist", infoPlistNaming("../../../../../../Kit"));
       },
       NestedBuild::Sealed, true, true},
      {"NoInfoPlist", kPlugIn,
       [](const fs::path& contents, const fs::path& build) {
         // The right build is in place, but with no Info.plist nothing says which file is the
         // executable. Code that cannot be found counts as differing, not as intact.
         plugInLayout(contents, build);
         fs::remove(contents / kPlugIn / "Contents/Info.plist");
       },
       NestedBuild::Sealed, true, true},
  };
  return cases;
}

class NestedCodeSeal : public ::testing::TestWithParam<NestedCase> {};

TEST_P(NestedCodeSeal, ComparesTheCodeDirectoryHash) {
  const NestedCase& nested = GetParam();
  const fs::path contents = scratchDirectory("NestedSeal" + nested.name) / "X.app" / "Contents";
  fs::remove_all(contents.parent_path());
  writeText(contents / "MacOS/X", "code");
  writeText(contents / "Info.plist", "<plist/>");
  nested.layout(contents, nestedBuild(nested.build));
  // The hash is always that of the Sealed build, whatever was laid out above. This builds it a
  // second time, so the test relies on the same recipe giving the same code directory.
  const Bytes sealed = codeDirectoryHash(readBytes(nestedBuild(NestedBuild::Sealed)));
  const auto hash = nested.sealsHash ? std::optional<Bytes>(sealed) : std::nullopt;
  writeText(contents / "_CodeSignature/CodeResources", resourceSeal({{nested.entry, sealedNestedCode(hash)}}));
  const BundleSealCheck check = checked(contents);
  ASSERT_TRUE(check.read) << check.problem;
  EXPECT_EQ(check.nestedDiffering, nested.differs ? Paths{nested.entry} : Paths{});
  // A difference in nested code goes in its own list. The files of the nested bundle must not turn
  // up here or among the added ones either.
  EXPECT_EQ(check.differing, Paths{});
  EXPECT_EQ(check.missing, Paths{});
  EXPECT_EQ(check.added, Paths{});
  EXPECT_EQ(check.unreadable, Paths{});
}

INSTANTIATE_TEST_SUITE_P(Bundles, NestedCodeSeal, ::testing::ValuesIn(nestedCases()),
                         [](const auto& test) { return test.param.name; });

// A cdhash that is no 20 bytes of data names nothing the code could be compared with.
TEST(BundleSeal, ACodeDirectoryHashOfAnotherSizeIsUnreadable) {
  const fs::path contents = scratchDirectory("NestedSealShortHash") / "Contents";
  fs::remove_all(contents);
  helperLayout(contents, nestedBuild(NestedBuild::Sealed));
  // AAAA is three bytes. The helper itself is the right build, so the size of the hash is the one
  // thing wrong, and it has to be reported as unreadable, not as a difference in the code.
  writeText(contents / "_CodeSignature/CodeResources",
            resourceSeal({{kHelper, "<dict><key>cdhash</key><data>AAAA</data></dict>"}}));
  const BundleSealCheck check = checked(contents);
  ASSERT_TRUE(check.read) << check.problem;
  EXPECT_EQ(check.unreadable, Paths{kHelper});
  EXPECT_EQ(check.nestedDiffering, Paths{});
}

TEST(BundleSeal, LayoutOfAnApplicationOrAFramework) {
  // The root is where _CodeSignature lies: Contents for an application, the version's folder for a
  // framework. The other two paths are relative to it, and Info.plist is at the root in the one
  // and under Resources in the other.
  const auto app = bundleSealLayoutOf("/A/X.app/Contents/MacOS/X");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->kind, BundleSealLayout::Kind::Application);
  EXPECT_EQ(app->root, "/A/X.app/Contents");
  EXPECT_EQ(app->mainExecutable, "MacOS/X");
  EXPECT_EQ(app->infoPlist, "Info.plist");
  const auto framework = bundleSealLayoutOf("/A/Y.framework/Versions/A/Y");
  ASSERT_TRUE(framework);
  EXPECT_EQ(framework->kind, BundleSealLayout::Kind::Framework);
  EXPECT_EQ(framework->root, "/A/Y.framework/Versions/A");
  EXPECT_EQ(framework->mainExecutable, "Y");
  EXPECT_EQ(framework->infoPlist, "Resources/Info.plist");
  // Each of these misses one part of the pattern: no bundle at all, a file not named after its
  // framework, MacOS without Contents above it, a bare name, and Contents without MacOS.
  for (const char* other : {"/usr/lib/libz.dylib", "/A/Y.framework/Versions/A/Z", "/A/MacOS/X", "X", "/A/Contents/X"})
    EXPECT_FALSE(bundleSealLayoutOf(other)) << other;
}

}  // namespace
}  // namespace obrelle::testing
