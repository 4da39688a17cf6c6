// The records our own reader's records make, against the records the listings give when they
// are made in-process and parsed back: field for field the same, for every architecture asked
// for, on linked files of every kind, on files written byte by byte to hold what linkers do
// not write (odd names, every kind of library and platform, lying universal headers) and on
// files broken on purpose; and the reader answers itself for every sound one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "inspection/OTool.h"
#include "inspection/OwnReaderRecord.h"
#include "otool/listing/Listings.h"
#include "otool/macho/FileInput.h"
#include "otool/macho/MachOFormat.h"
#include "otool/macho/MachOReader.h"
#include "otool/tool/Program.h"
#include "support/ListingFixtures.h"
#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"

namespace obrelle {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::MachOBytes;

constexpr std::uint32_t kX86_64 = 0x01000007, kArm64 = 0x0100000c, kI386 = 7, kPowerPC = 18;
constexpr std::uint32_t kExecute = 2, kDylib = 6, kBundle = 8;

// ---- Every field of a record, as text to compare ----

// Bytes as they are where printable, else as \xNN, so that a difference shows.
std::string visible(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\')
      shown += c;
    else
      shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
  }
  return shown;
}

std::string optionalText(const std::optional<std::string>& text) {
  return text ? "\"" + visible(*text) + "\"" : "none";
}

std::string numberText(const std::optional<ListedNumber>& number) {
  if (!number) return "none";
  return "\"" + visible(number->text) + "\"=" + (number->value ? std::to_string(*number->value) : "none");
}

std::string buildVersionsText(const std::vector<BuildVersion>& versions) {
  std::string text;
  for (const BuildVersion& v : versions) text += " [" + visible(v.platform) + " " + v.minos + " " + v.sdk + "]";
  return text;
}

std::string everyField(const FileRecord& r) {
  std::string text = "kind " + std::to_string(static_cast<int>(r.kind)) + "\npath \"" + visible(r.path) + "\"\n";
  text += "architectures";
  if (r.architectures)
    for (const std::string& name : *r.architectures) text += " " + visible(name);
  else
    text += " none";
  text += "\nslice types";
  for (const CpuType& type : r.sliceTypes)
    text += " " + std::to_string(type.cputype) + "/" + std::to_string(type.cpusubtype);
  text += "\nmissing architecture " + optionalText(r.missingArchitecture) + "\nheader ";
  if (r.header)
    text += numberText(r.header->cputype) + " " + numberText(r.header->cpusubtype) + " " +
            numberText(r.header->filetype) + " " + numberText(r.header->flags);
  else
    text += "none";
  text += "\nid " + optionalText(r.id) + " version " + optionalText(r.version) + " compatibility " +
          optionalText(r.compatibility) + "\nlibraries";
  if (!r.libraries) text += " none";
  if (r.libraries)
    for (const LibraryEntry& entry : *r.libraries) {
      text += "\n  \"" + visible(entry.installName) + "\" current \"" + visible(entry.currentVersion) +
              "\" compatibility \"" + visible(entry.compatibilityVersion) + "\" fields";
      entry.loadCommandFields.forEach(
          [&](std::string_view field, std::string_view value) { text += " " + visible(field) + "=" + visible(value); });
    }
  text += "\nobjc flags " + optionalText(r.objcFlags) + "\nrpaths";
  if (r.rpaths)
    for (const std::string& rpath : *r.rpaths) text += " \"" + visible(rpath) + "\"";
  else
    text += " none";
  text += "\nbuild versions" + buildVersionsText(r.buildVersions) + "\nlisted slice ";
  text += r.listedSlice ? visible(r.listedSlice->architecture) + buildVersionsText(r.listedSlice->buildVersions)
                        : std::string("none");
  text += std::string("\nattributes ") + (r.attributes ? "some" : "none") + " executable " +
          (r.isExecutable ? (*r.isExecutable ? "yes" : "no") : "none") + "\nfindings";
  for (const Finding& f : r.findings)
    text += "\n  " + std::to_string(static_cast<int>(f.severity)) + " " + f.code + " " + visible(f.text) +
            (f.ignored ? " (ignored)" : "");
  return text + "\n";
}

// A record that an inspection may leave as it was, or partly: what it leaves shows.
FileRecord untouchedRecord() {
  FileRecord record;
  record.path = "untouched";
  record.architectures = std::vector<std::string>{"before"};
  record.sliceTypes = {{1, 2}};
  record.objcFlags = "before";
  record.addFinding(Severity::Comment, "before", "left as it was");
  return record;
}

// What an inspection answered and left in the record and in why, or what it raised.
template <typename Inspect>
std::string outcome(Inspect&& inspect) {
  FileRecord record = untouchedRecord();
  std::string why = "untouched";
  try {
    const std::optional<OTool::Inspection> answer = inspect(record, why);
    if (!answer) return "declined";
    return "answer " + std::to_string(static_cast<int>(*answer)) + "\nwhy " + visible(why) + "\n" + everyField(record);
  } catch (const std::exception& e) {
    return std::string("raised ") + typeid(e).name() + ": " + e.what();
  }
}

// ---- The files ----

struct Input {
  std::string name;                   // a test-name part
  std::function<std::string()> path;  // relative ones are in laidOut()
  bool readerAnswers = true;          // a sound file, which the reader's records answer for
};

void PrintTo(const Input& input, std::ostream* out) { *out << input.name; }

const fs::path& laidOut() {
  static const fs::path dir = testing::scratchDirectory("OwnReaderRecord");
  return dir;
}

std::string written(const std::string& name, const Bytes& bytes) {
  const fs::path file = laidOut() / name;
  testing::writeBytes(file, bytes);
  return file.string();
}

// A dylib that links libraries of every kind the linker writes: re-exported, weak and plain,
// with two rpaths.
fs::path linkedLibraryKinds() {
  auto library = [](const std::string& name) {
    testing::FixtureRecipe recipe;
    recipe.name = name;
    recipe.kind = testing::FixtureKind::Dylib;
    recipe.installName = "@rpath/" + name;
    recipe.currentVersion = "3.1.4";
    recipe.source = "int " + name.substr(3, 1) + "(void) { return 1; }\n";
    recipe.libraries = {testing::stubLibSystem()};
    return testing::buildFixture(recipe);
  };
  testing::FixtureRecipe recipe;
  recipe.name = "libkinds.dylib";
  recipe.kind = testing::FixtureKind::Dylib;
  recipe.installName = "/Library/Frameworks/Kinds.framework/Versions/A/Kinds";
  recipe.currentVersion = "12.0.1";
  recipe.compatibilityVersion = "12.0.0";
  recipe.source = "int kinds(void) { return 0; }\n";
  recipe.libraries = {testing::stubLibSystem()};
  recipe.extraArgs = {"-Wl,-reexport_library," + library("liba.dylib").string(),
                      "-Wl,-weak_library," + library("libb.dylib").string(), library("libc.dylib").string(),
                      "-Wl,-rpath,@loader_path/../Frameworks", "-Wl,-rpath,/opt/with space/lib"};
  return testing::buildFixture(recipe);
}

// A dylib of what linkers seldom write: its identity after another library, names of odd
// bytes, spaces and reserved words, the versions that print as "n/a", time stamps, a dynamic
// linker of the same name as a library, every kind of link, rpaths that look like their
// listing's notes, every platform command and a zippered pair, and Objective-C image info.
MachOBytes oddDylib(bool is64, bool bigEndian, std::uint32_t cputype, std::uint32_t filetype) {
  using namespace macho;
  MachOBytes file(is64, bigEndian, cputype, 3, filetype, 0x00100085);
  file.dylib(kLcLoadDylib, "/usr/lib/libz.1.dylib", 0x010203, 0x010000, 1234567890)
      .dylib(kLcIdDylib, "@rpath/libodd.dylib", 0x0a0b0c, 0xffffffff, 0xffffffff)
      .dylib(kLcLoadWeakDylib, "/opt/odd/lib\x01\x7f\x1b.dylib", 0xffffffff, 0x000100)
      .dylib(kLcReexportDylib, "/opt/caf\xc3\xa9/\xff\xfelib.dylib", 0x010000, 0x010000, 86400 * 180)
      .dylib(kLcLoadUpwardDylib, "/Library/My Stuff/libmine.dylib", 0x020000, 0x010000)
      .dylib(kLcLazyLoadDylib, "/Library/My", 0x030000, 0x010000)
      .dylib(kLcLoadDylib, "stamp", 0x010000, 0x010000)
      .dylib(kLcLoadDylib, "version x", 0x010000, 0x010000)
      .dylib(kLcLoadDylib, "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation", 0x02ef0000 | 0x1d00,
             0x012c0000)
      .dylib(kLcLoadDylib, "/S/Foundation", 0x02372400, 0x012c0000)
      .dylib(kLcLoadDylib, "a, b), c 1.2.3", 0x010000, 0x010000)
      .dylib(kLcLoadDylib, "/usr/lib/dyld", 0x010000, 0x010000)
      .command(kLcLoadDylinker, {12}, "/usr/lib/dyld")
      .command(kLcDyldEnvironment, {12}, "DYLD_X=1 two")
      .command(kLcSubFramework, {12}, "name")
      .command(kLcRpath, {12}, "@loader_path/../lib")
      .command(kLcRpath, {12}, "/a path/with spaces (offset 3)")
      .command(kLcRpath, {12}, " \x01lead")
      .command(kLcRpath, {12, 0})
      .command(kLcBuildVersion, {1, 0x0a0f00, 0x0b0001, 2, 3, 0x02630000, 0xabcdef, 0x010203})
      .command(kLcBuildVersion, {6, 0x0d0100, 0, 0})
      .command(kLcBuildVersion, {11, 0x010000, 0x020000, 0})
      .command(kLcVersionMinMacOSX, {0x0a0d00, 0x0a0f02})
      .command(kLcVersionMinIPhoneOS, {0x0c0000, 0})
      .command(kLcVersionMinTvOS, {0x0c0000, 0x0d0000})
      .command(kLcVersionMinWatchOS, {0x050000, 0x060000})
      .imageInfoSegment("__DATA", "__objc_imageinfo", 0, 0x40);
  return file;
}

Bytes thinArm64Dylib() {
  MachOBytes file(true, false, kArm64, 0, kDylib);
  file.dylib(macho::kLcIdDylib, "@rpath/libboth.dylib", 0x020000, 0x010000)
      .dylib(macho::kLcLoadDylib, "/usr/lib/libSystem.B.dylib", 0x04ca0a01, 0x010000)
      .command(macho::kLcBuildVersion, {1, 0x0b0000, 0x0c0000, 0});
  return file.bytes();
}

Bytes thinIntelDylib() { return oddDylib(true, false, kX86_64, kDylib).bytes(); }

// Slices at 4096-byte boundaries, aligned on them (2^12).
Bytes universal(const std::vector<testing::FatSlice>& slices, bool fat64 = false) {
  return testing::universalBytes(slices, fat64);
}

std::vector<Input> inputs() {
  using namespace macho;
  std::vector<Input> all;
  for (const auto& fixture : testing::listingFixtures())
    all.push_back({fixture.name, [build = fixture.build] { return build().string(); }});
  all.push_back({"UniversalObjects", [] { return testing::universalObjects().string(); }});
  all.push_back({"UniversalExecutable", [] { return testing::universalExecutable().string(); }});
  all.push_back({"LinkedLibraryKinds", [] { return linkedLibraryKinds().string(); }});

  all.push_back({"OddDylib", [] { return written("odd.dylib", thinIntelDylib()); }});
  all.push_back({"OddExecutableBigEndian32",
                 [] { return written("odd-ppc", oddDylib(false, true, kPowerPC, kExecute).bytes()); }});
  all.push_back({"OddBundle32", [] { return written("odd.bundle", oddDylib(false, false, kI386, kBundle).bytes()); }});
  // A processor type that prints as a negative number, and one without a name.
  all.push_back({"ProcessorWithItsHighBitSet",
                 [] { return written("high", MachOBytes(true, false, 0x80000007, 0x80000003, kExecute).bytes()); }});
  all.push_back(
      {"UnnamedProcessor", [] { return written("unnamed", MachOBytes(false, false, 99, 5, kDylib).bytes()); }});
  all.push_back({"NoCommands", [] { return written("bare", MachOBytes(true, false, kX86_64, 3, kExecute).bytes()); }});

  all.push_back(
      {"UniversalOfBothFamilies", [] {
         return written("both.dylib", universal({{kX86_64, 3, thinIntelDylib()}, {kArm64, 0, thinArm64Dylib()}}));
       }});
  all.push_back({"Universal64", [] {
                   return written("both64.dylib",
                                  universal({{kArm64, 0, thinArm64Dylib()}, {kX86_64, 3, thinIntelDylib()}}, true));
                 }});
  // An entry whose subtype has its capability bits set, whose header says another subtype.
  all.push_back({"UniversalCapabilityBits", [] {
                   return written("caps.dylib",
                                  universal({{kX86_64, 0x80000003, thinIntelDylib()}, {kArm64, 2, thinArm64Dylib()}}));
                 }});
  all.push_back({"UniversalOfOneSlice", [] {
                   return written("one.dylib", universal({{kArm64, 0, thinArm64Dylib()}}));
                 }});
  // Headers whose entry names another processor than its slice's header.
  all.push_back(
      {"UniversalEntryThatLies", [] {
         return written("lies.dylib", universal({{kArm64, 0, thinIntelDylib()}, {kI386, 3, thinArm64Dylib()}}));
       }});
  // Two entries of one architecture: the headers are not listed, the file is read as thin.
  all.push_back(
      {"UniversalOfOneArchitectureTwice", [] {
         return written("twice.dylib", universal({{kArm64, 0, thinArm64Dylib()}, {kArm64, 0, thinArm64Dylib()}}));
       }});
  all.push_back({"UniversalWithAnArchiveSlice", [] {
                   const std::string archive = "!<arch>\n";
                   return written("archive.a", universal({{kX86_64, 3, thinIntelDylib()},
                                                          {kArm64, 0, Bytes(archive.begin(), archive.end())}}));
                 }});
  all.push_back(
      {"UniversalWithASliceOfNoMachO", [] {
         return written("text-slice", universal({{kX86_64, 3, thinIntelDylib()}, {kArm64, 0, Bytes(64, 'x')}}));
       }});
  all.push_back(
      {"UniversalWithoutArchitectures", [] { return written("none.dylib", testing::universalHeaderBytes({})); }});
  all.push_back({"UniversalEntriesPastTheEnd",
                 [] { return written("short-fat", testing::universalHeaderBytes({}, false, 40)); }});
  // A slice with a fault: its headers are listed, and the reader leaves that slice's record
  // to the listings.
  all.push_back({"UniversalWithABrokenSlice",
                 [] {
                   const Bytes broken = MachOBytes(true, false, kArm64, 0, kDylib).sizeofcmds(4096).bytes();
                   return written("broken-slice", universal({{kX86_64, 3, thinIntelDylib()}, {kArm64, 0, broken}}));
                 },
                 false});

  // Image info the reader cannot read, so that the image-info listing is a message alone.
  auto imageInfoPatched = [](std::size_t at, std::uint8_t value) {
    Bytes bytes =
        MachOBytes(true, false, kX86_64, 3, kExecute).imageInfoSegment("__DATA", "__objc_imageinfo", 0, 0x40).bytes();
    bytes.at(at) = value;
    return bytes;
  };
  // The section's size (after the header, the segment command and 40 bytes of the section),
  // and its flags (64 bytes into it).
  all.push_back({"ImageInfoTooSmall", [=] { return written("short-info", imageInfoPatched(32 + 72 + 40, 4)); }});
  all.push_back({"ImageInfoOfZeroFill", [=] { return written("zerofill-info", imageInfoPatched(32 + 72 + 64, 1)); }});

  // Paths that the listings show otherwise than they are, or read as more listing.
  all.push_back({"PathWithSpacesAndOddBytes", [] { return written("a b (c)\x01\xc3\xa9\n.dylib", thinIntelDylib()); }});
  all.push_back({"RelativePathThatReadsAsALoadCommand", [] {
                   written("Load command 0", thinIntelDylib());
                   return std::string("Load command 0");
                 }});
  all.push_back({"RelativePathThatReadsAsAPathField", [] {
                   written("cmd LC_RPATH", thinIntelDylib());
                   return std::string("cmd LC_RPATH");
                 }});
  all.push_back({"RelativePathThatReadsAsImageInfoFlags",
                 [] {
                   written("flags x", thinIntelDylib());
                   return std::string("flags x");
                 },
                 false});
  all.push_back({"PathThatLooksLikeAnOption", [] { return std::string("-x"); }, false});

  // Files that are no Mach-O files, or no files.
  all.push_back({"Empty", [] { return written("empty", {}); }});
  all.push_back({"Text", [] { return written("text", Bytes(100, 'a')); }});
  all.push_back({"TruncatedHeader", [] {
                   Bytes bytes = MachOBytes(true, false, kX86_64, 3, kExecute).bytes();
                   bytes.resize(20);
                   return written("truncated", bytes);
                 }});
  all.push_back({"Missing", [] { return (laidOut() / "missing").string(); }});
  all.push_back({"Folder", [] { return laidOut().string(); }});
  all.push_back({"Fifo", [] {
                   const fs::path fifo = laidOut() / "fifo";
                   if (!fs::exists(fifo)) mkfifo(fifo.c_str(), 0644);
                   return fifo.string();
                 }});
  all.push_back({"CharacterDevice", [] { return std::string("/dev/null"); }});
  all.push_back({"EmptyPath", [] { return std::string(); }});

  // Faults the reader names, and library names the linked-library parser cuts: the listings
  // end in messages that the parsers read on, or read the name otherwise than it is.
  auto withDylib = [](const std::string& name) {
    MachOBytes file(true, false, kX86_64, 3, kExecute);
    file.dylib(macho::kLcLoadDylib, "/usr/lib/libSystem.B.dylib", 0x010000, 0x010000)
        .dylib(macho::kLcLoadDylib, name, 0x010000, 0x010000);
    return file.bytes();
  };
  all.push_back({"NameWithAParenthesis", [=] { return written("paren", withDylib("/usr/lib/lib(2).dylib")); }, false});
  all.push_back({"NameAfterSpaces", [=] { return written("spaced", withDylib("  /usr/lib/libz.dylib")); }, false});
  all.push_back({"EmptyName",
                 [] {
                   MachOBytes file(true, false, kX86_64, 3, kExecute);
                   file.command(macho::kLcLoadDylib, {24, 0, 0x010000, 0x010000, 0});
                   return written("empty-name", file.bytes());
                 },
                 false});
  all.push_back({"CommandTooSmall",
                 [] {
                   MachOBytes file(true, false, kX86_64, 3, kDylib);
                   file.dylib(macho::kLcIdDylib, "@rpath/libsmall.dylib", 0x010000, 0x010000)
                       .command(macho::kLcRpath, {}, "", 8)
                       .dylib(macho::kLcLoadDylib, "/usr/lib/libz.dylib", 0x010000, 0x010000);
                   return written("too-small", file.bytes());
                 },
                 false});
  all.push_back({"NameOutsideItsCommand",
                 [] {
                   MachOBytes file(true, false, kX86_64, 3, kExecute);
                   file.command(macho::kLcLoadDylib, {400, 0, 0x010000, 0x010000});
                   return written("outside", file.bytes());
                 },
                 false});
  all.push_back({"MoreCommandsThanTheyHold",
                 [] {
                   MachOBytes file = oddDylib(true, false, kX86_64, kDylib);
                   file.ncmds(400);
                   return written("ncmds", file.bytes());
                 },
                 false});
  for (const char* corpus : {OBRELLE_TEST_OTOOL_READER_CORPUS, OBRELLE_TEST_INPROCESS_INSPECTION_CORPUS}) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::string name = file.parent_path().parent_path().filename().string() + "_" + file.filename().string();
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      all.push_back({name, [file] { return file.string(); }, false});
    }
  }
  return all;
}

// In-process listings are made only where obrelle-otool is the tool.
class BothWays : public ::testing::TestWithParam<Input> {
 protected:
  void SetUp() override {
    struct stat info {};
    if (stat("/usr/bin/otool", &info) == 0) GTEST_SKIP() << "/usr/bin/otool is the tool here";
    if (const char* tool = std::getenv("OBRELLE_OTOOL")) savedTool_ = tool;
    unsetenv("OBRELLE_OTOOL");
    if (const char* zone = std::getenv("TZ")) savedZone_ = zone;
    // A zone of half hours, so that the time stamps are local times, not the file's numbers.
    setenv("TZ", "IST-5:30", 1);
    savedFolder_ = fs::current_path();
    fs::current_path(laidOut());
  }
  void TearDown() override {
    if (!savedFolder_.empty()) fs::current_path(savedFolder_);
    if (savedTool_) setenv("OBRELLE_OTOOL", savedTool_->c_str(), 1);
    if (savedZone_)
      setenv("TZ", savedZone_->c_str(), 1);
    else
      unsetenv("TZ");
  }

 private:
  std::optional<std::string> savedTool_, savedZone_;
  fs::path savedFolder_;
};

TEST_P(BothWays, GiveTheSameRecords) {
  const std::string path = GetParam().path();
  const std::vector<std::optional<std::string>> architectures = {std::nullopt, "x86_64", "x86_64h", "arm64",
                                                                 "arm64e",     "i386",   "ppc",     ""};
  for (const auto& architecture : architectures) {
    SCOPED_TRACE(architecture ? "architecture \"" + *architecture + "\"" : "no architecture");
    const std::string listed = outcome([&](FileRecord& record, std::string& why) {
      return std::optional(OTool::inspectObjectFileListings(path, architecture, record, &why));
    });
    const std::string read = outcome([&](FileRecord& record, std::string& why) {
      tool::FileListings oneRead(path);
      return inspectWithOwnReader(oneRead, path, architecture, record, &why);
    });
    const std::string inspected = outcome([&](FileRecord& record, std::string& why) {
      return std::optional(OTool::inspectObjectFile(path, architecture, record, &why));
    });
    EXPECT_EQ(inspected, listed);
    if (read != "declined") {
      EXPECT_EQ(read, listed);
    }
    if (GetParam().readerAnswers) {
      EXPECT_NE(read, "declined");
    }
  }
  // The universal headers and the header alone, as the architectures of a program are found.
  const std::string listedArchitectures = [&] {
    std::string names;
    try {
      for (const std::string& name : OTool::architecturesFromFatListing(OTool::_resultDataForArguments({"-f", path})))
        names += name + ";";
    } catch (const std::exception& e) {
      names = std::string("raised ") + e.what();
    }
    return names;
  }();
  std::string architectureNames;
  for (const std::string& name : OTool::universalArchitecturesOfObjectFile(path)) architectureNames += name + ";";
  EXPECT_EQ(architectureNames, listedArchitectures);
  const std::string listedHeader = [&] {
    const std::vector<std::uint8_t> listing = OTool::_resultDataForArguments({"-h", path});
    const auto line = OTool::_asciiLineWithPrefix(listing, "0x");
    const auto header = line ? OTool::machoHeaderFromString(*line) : std::nullopt;
    return header ? numberText(header->cputype) + " " + numberText(header->cpusubtype) + " " +
                        numberText(header->filetype) + " " + numberText(header->flags)
                  : std::string("none");
  }();
  const std::optional<MachHeader> header = OTool::machoHeaderOfObjectFile(path);
  EXPECT_EQ(header ? numberText(header->cputype) + " " + numberText(header->cpusubtype) + " " +
                         numberText(header->filetype) + " " + numberText(header->flags)
                   : std::string("none"),
            listedHeader);
}

// The reader's records answer only where no listing can reach the size cap, judged by bounds
// on what each listing writes: they must hold for every file, the load-command listing's
// bounding the slice's other listings too.
TEST_P(BothWays, ListingsStayWithinTheirBounds) {
  const std::string path = GetParam().path();
  macho::MappedFile file;
  std::string error;
  if (path.starts_with('-') || !file.open(path.c_str(), error)) return;
  if (const auto headers = macho::readUniversalHeaders(file.bytes()); headers && headers->problems.empty()) {
    listing::TextBuffer out;
    listing::printUniversalHeaders(*headers, out);
    EXPECT_LE(out.text().size(), listing::universalHeadersListingBound(*headers));
  }
  for (const char* architecture : {"", "x86_64", "arm64", "i386", "ppc"}) {
    const macho::ReadResult read = macho::readImage(file.bytes(), architecture);
    if (!read.image) continue;
    const std::uint64_t bound = listing::loadCommandsListingBound(*read.image);
    std::vector<std::string> problems;
    listing::TextBuffer out;
    listing::printLoadCommands(*read.image, out);
    EXPECT_LE(out.text().size(), bound) << architecture;
    for (const auto& print : {listing::printMachHeader, listing::printLinkedLibraries}) {
      out.clear();
      print(*read.image, out);
      EXPECT_LE(out.text().size(), bound) << architecture;
    }
    out.clear();
    listing::printObjCImageInfo(*read.image, out, problems);
    EXPECT_LE(out.text().size(), bound) << architecture;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BothWays, ::testing::ValuesIn(inputs()),
                         [](const ::testing::TestParamInfo<Input>& param) { return param.param.name; });

}  // namespace
}  // namespace obrelle
