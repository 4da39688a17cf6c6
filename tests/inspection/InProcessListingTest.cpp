// obrelle-otool's listings made in-process against the same listings from obrelle-otool run as
// a child: the same bytes for every option, with and without -arch, on every fixture, every
// fuzz regression input and the files no tool should read, and so the same records.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/FileRecordDictionary.h"
#include "inspection/OTool.h"
#include "otool/macho/FileInput.h"
#include "otool/tool/Program.h"
#include "support/ListingFixtures.h"
#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"

namespace obrelle {
namespace {

namespace fs = std::filesystem;
using testing::runCommand;

// Where the listings come from: made here, or by obrelle-otool run as a child, which
// $OBRELLE_OTOOL forces even though it names our own tool.
enum class Path { InProcess, Child };

// Sets the environment for one path, and puts back what was there before.
class ListingPath {
 public:
  explicit ListingPath(Path path) {
    if (const char* old = std::getenv("OBRELLE_OTOOL")) saved_ = old;
    if (path == Path::Child)
      setenv("OBRELLE_OTOOL", OBRELLE_OTOOL_PATH, 1);
    else
      unsetenv("OBRELLE_OTOOL");
  }
  ~ListingPath() {
    if (saved_)
      setenv("OBRELLE_OTOOL", saved_->c_str(), 1);
    else
      unsetenv("OBRELLE_OTOOL");
  }
  ListingPath(const ListingPath&) = delete;
  ListingPath& operator=(const ListingPath&) = delete;

 private:
  std::optional<std::string> saved_;
};

// In-process listings are made only where obrelle-otool is the tool, which a system otool
// would be in place of.
bool systemToolPresent() {
  struct stat info {};
  return stat("/usr/bin/otool", &info) == 0;
}

// What a step gave, as text to compare: its bytes or record, or the failure it raised.
template <typename Step>
std::string outcome(Path path, Step step) {
  const ListingPath chosen(path);
  try {
    return step();
  } catch (const std::exception& e) {
    return std::string("raised ") + typeid(e).name() + ": " + e.what();
  }
}

std::string listing(Path path, const std::vector<std::string>& arguments) {
  return outcome(path, [&] {
    const std::vector<std::uint8_t> bytes = OTool::_resultDataForArguments(arguments);
    return std::string(bytes.begin(), bytes.end());
  });
}

std::string record(Path path, const std::string& file) {
  return outcome(path, [&] {
    const std::shared_ptr<FileRecord> info = OTool::sharedLibraryInfoOfObjectFile(file);
    return info ? recordDictionary(*info)->description() : std::string("no record");
  });
}

std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) text += (text.empty() ? "" : " ") + argument;
  return text;
}

// ---- The files ----

struct Input {
  std::string name;  // a test-name part
  std::function<std::string()> path;
};

std::string testName(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

// A folder for the files this suite lays out itself, one per process.
const fs::path& laidOut() {
  static const fs::path dir = testing::scratchDirectory("InProcessListing");
  return dir;
}

// A sparse file of size bytes, all zeros.
std::string zeros(const std::string& name, std::uint64_t size) {
  const fs::path file = laidOut() / name;
  std::ofstream{file};
  fs::resize_file(file, size);
  return file.string();
}

std::vector<Input> inputs() {
  std::vector<Input> all;
  for (const auto& fixture : testing::listingFixtures())
    all.push_back({fixture.name, [build = fixture.build] { return build().string(); }});
  all.push_back({"UniversalObjects", [] { return testing::universalObjects().string(); }});
  all.push_back({"UniversalExecutable", [] { return testing::universalExecutable().string(); }});
  for (const char* corpus : {OBRELLE_TEST_OTOOL_READER_CORPUS, OBRELLE_TEST_INPROCESS_INSPECTION_CORPUS}) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
      all.push_back({testName(file.parent_path().parent_path().filename().string() + "_" + file.filename().string()),
                     [file] { return file.string(); }});
  }
  all.push_back({"LargerThanTheReaderTakes", [] { return zeros("larger", macho::MappedFile::kLargestFile + 1); }});
  all.push_back({"AsLargeAsTheReaderTakes", [] { return zeros("largest", macho::MappedFile::kLargestFile); }});
  all.push_back({"Missing", [] { return (laidOut() / "missing").string(); }});
  all.push_back({"Folder", [] { return laidOut().string(); }});
  all.push_back({"Fifo", [] {
                   const fs::path fifo = laidOut() / "fifo";
                   if (!fs::exists(fifo)) mkfifo(fifo.c_str(), 0644);
                   return fifo.string();
                 }});
  all.push_back({"CharacterDevice", [] { return std::string("/dev/null"); }});
  all.push_back({"EmptyPath", [] { return std::string(); }});
  // Read as an option by both, before any file is looked at.
  all.push_back({"PathThatLooksLikeAnOption", [] { return std::string("-x"); }});
  return all;
}

// Test names and failure messages show the file's name.
void PrintTo(const Input& input, std::ostream* out) { *out << input.name; }

class BothPaths : public ::testing::TestWithParam<Input> {
 protected:
  void SetUp() override {
    if (systemToolPresent()) GTEST_SKIP() << "/usr/bin/otool is the tool here";
  }
};

TEST_P(BothPaths, GiveTheSameBytesAndRecords) {
  const std::string file = GetParam().path();
  const std::vector<std::vector<std::string>> arches = {{}, {"-arch", "x86_64"}, {"-arch", "arm64"}, {"-arch", "ppc"}};
  for (const auto& arch : arches) {
    for (const char* option : {"-h", "-l", "-L", "-o", "-D", "-f"}) {
      std::vector<std::string> arguments = arch;
      arguments.push_back(option);
      arguments.push_back(file);
      SCOPED_TRACE(joined(arguments));
      EXPECT_EQ(listing(Path::InProcess, arguments), listing(Path::Child, arguments));

      // And the program's exit status is the library's (once per option: a child costs much
      // under the sanitizers, and -arch changes the listing, which the line above compares).
      if (!arch.empty()) continue;
      std::vector<std::string> argv = {OBRELLE_OTOOL_PATH};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      const testing::CommandResult program = runCommand(argv);
      const tool::Listing made = tool::listingOfArguments(arguments);
      EXPECT_EQ(made.status, program.status);
      EXPECT_EQ(std::string(made.bytes.begin(), made.bytes.end()), program.output);
    }
  }
  EXPECT_EQ(record(Path::InProcess, file), record(Path::Child, file));
  EXPECT_EQ(outcome(Path::InProcess, [&] { return OTool::identityOfObjectFile(file).value_or("none"); }),
            outcome(Path::Child, [&] { return OTool::identityOfObjectFile(file).value_or("none"); }));
}

INSTANTIATE_TEST_SUITE_P(Files, BothPaths, ::testing::ValuesIn(inputs()),
                         [](const ::testing::TestParamInfo<Input>& param) { return param.param.name; });

// What the files that no reader takes list as: a message each, and no record.
TEST(InProcessListing, FilesThatAreNoMachOFileAreNamedInAMessage) {
  if (systemToolPresent()) GTEST_SKIP() << "/usr/bin/otool is the tool here";
  const ListingPath inProcess(Path::InProcess);
  const std::string larger = zeros("larger", macho::MappedFile::kLargestFile + 1);
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {larger, "obrelle-otool: " + larger + ": is larger than 4 GiB\n"},
      {"/dev/null", "obrelle-otool: /dev/null: is a character device\n"},
      {laidOut().string(), "obrelle-otool: " + laidOut().string() + ": is a directory\n"},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes = OTool::_resultDataForArguments({"-l", c.file});
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.message);
    EXPECT_EQ(OTool::sharedLibraryInfoOfObjectFile(c.file), nullptr) << c.file;
  }
}

// The dylib blocks' time stamps are local time: a listing made in-process follows TZ as a
// program started now would, not the zone the process saw first.
TEST(InProcessListing, TimeStampsFollowTheTimeZoneAsAChildDoes) {
  if (systemToolPresent()) GTEST_SKIP() << "/usr/bin/otool is the tool here";
  const std::string file = testing::executableWithRpath().string();
  const char* old = std::getenv("TZ");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  std::vector<std::string> made;
  for (const char* zone : {"UTC0", "IST-5:30", "UTC0"}) {
    setenv("TZ", zone, 1);
    made.push_back(listing(Path::InProcess, {"-l", file}));
    EXPECT_EQ(made.back(), listing(Path::Child, {"-l", file})) << zone;
  }
  if (saved)
    setenv("TZ", saved->c_str(), 1);
  else
    unsetenv("TZ");
  EXPECT_NE(made[0].find("Thu Jan  1 00:00:"), std::string::npos) << made[0];
  EXPECT_NE(made[1].find("Thu Jan  1 05:30:"), std::string::npos) << made[1];
  EXPECT_EQ(made[0], made[2]);
}

// Every process the suite reaps adds its page faults to RUSAGE_CHILDREN: an inspection made
// in-process adds none.
TEST(InProcessListing, StartsNoProcess) {
  if (systemToolPresent()) GTEST_SKIP() << "/usr/bin/otool is the tool here";
  const std::string file = testing::fooDylib(testing::kIntel64).string();
  auto childFaults = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_minflt;
  };
  const long before = childFaults();
  ASSERT_NE(outcome(Path::InProcess,
                    [&] { return recordDictionary(*OTool::sharedLibraryInfoOfObjectFile(file))->description(); }),
            "");
  EXPECT_EQ(childFaults(), before);
  ASSERT_NE(outcome(Path::Child,
                    [&] { return recordDictionary(*OTool::sharedLibraryInfoOfObjectFile(file))->description(); }),
            "");
  EXPECT_GT(childFaults(), before);
}

// The cap cuts the bytes where a reader of the pipe would: a listing of exactly the cap is cut
// too, as Task counts it.
TEST(InProcessListing, TheCapCutsAsTheReaderOfThePipeDoes) {
  const fs::path broken = laidOut() / "broken";
  const testing::Bytes bytes = testing::MachOBytes(true, false, 0x01000007, 3, 6)
                                   .dylib(0xd, "/usr/lib/libbroken.dylib", 0x10000, 0x10000)
                                   .ncmds(5)
                                   .bytes();
  std::ofstream(broken, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  for (const std::string& file : {testing::executableWithRpath().string(), broken.string()}) {
    const std::vector<std::string> arguments = {"-l", file, file};
    const tool::Listing whole = tool::listingOfArguments(arguments);
    ASSERT_FALSE(whole.truncated);
    const std::size_t size = whole.bytes.size();
    for (const std::size_t limit : {size + 1, size, size - 1, size / 2, std::size_t{1}}) {
      SCOPED_TRACE(file + " limit " + std::to_string(limit));
      const tool::Listing cut = tool::listingOfArguments(arguments, limit);
      EXPECT_EQ(cut.truncated, limit <= size);
      EXPECT_EQ(cut.status, whole.status);
      const std::size_t kept = std::min(limit, size);
      EXPECT_EQ(cut.bytes, std::vector<std::uint8_t>(whole.bytes.begin(),
                                                     whole.bytes.begin() + static_cast<std::ptrdiff_t>(kept)));
    }
  }
}

// A copy of file at name, cut to size bytes (when not 0) or grown with zeros to pad bytes.
std::string copyOf(const std::string& file, const std::string& name, std::uint64_t size, std::uint64_t pad = 0) {
  const fs::path copy = laidOut() / name;
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  if (size != 0) fs::resize_file(copy, size);
  if (pad != 0) fs::resize_file(copy, fs::file_size(copy) + pad);
  return copy.string();
}

std::string text(const tool::Listing& listing) {
  return std::string(listing.bytes.begin(), listing.bytes.end()) + "\nstatus " + std::to_string(listing.status) +
         (listing.truncated ? " truncated" : "");
}

// Every listing that one read of a file makes is the one listingOfArguments() makes for the
// same option, arch and limit: taken one after the other from the same read, in two orders,
// on files that are read into memory, mapped, or cannot be read at all.
TEST(InProcessListing, OneReadListsAsEachRunDoes) {
  const std::string thin = testing::executableWithRpath().string();
  const std::string universal = testing::universalExecutable().string();
  const std::string notMachO = (laidOut() / "text").string();
  std::ofstream(notMachO) << "no Mach-O file\n";
  const struct {
    std::string name;
    std::string path;
  } files[] = {
      {"thin", thin},
      {"universal", universal},
      {"thin, mapped", copyOf(thin, "mapped", 0, macho::MappedFile::kLargestFileRead)},
      {"universal, mapped", copyOf(universal, "universal-mapped", 0, macho::MappedFile::kLargestFileRead)},
      {"thin, cut in its load commands", copyOf(thin, "cut", 200)},
      {"universal, cut in its second slice", copyOf(universal, "universal-cut", fs::file_size(universal) - 100)},
      {"not Mach-O", notMachO},
      {"empty", zeros("empty", 0)},
      {"missing", (laidOut() / "missing").string()},
      {"folder", laidOut().string()},
      {"empty path", ""},
      {"a path that reads as an option", "-x"},
  };
  const char options[] = {'f', 'l', 'h', 'L', 'o', 'D', tool::kSymbolsOption, tool::kSignatureOption};
  const char* const arches[] = {"", "x86_64", "arm64", "ppc"};
  auto arguments = [](char option, const std::string& arch, const std::string& path) {
    std::vector<std::string> made;
    if (!arch.empty()) made = {"-arch", arch};
    made.push_back(option == tool::kSymbolsOption     ? "--symbols"
                   : option == tool::kSignatureOption ? "--signature"
                                                      : std::string("-") + option);
    made.push_back(path);
    return made;
  };
  for (const auto& file : files) {
    tool::FileListings listings(file.path);
    for (const bool backwards : {false, true})
      for (std::size_t n = 0; n < std::size(options); ++n) {
        const char option = options[backwards ? std::size(options) - 1 - n : n];
        for (const std::string arch : arches) {
          const std::vector<std::string> run = arguments(option, arch, file.path);
          const tool::Listing whole = tool::listingOfArguments(run);
          SCOPED_TRACE(file.name + ": " + joined(run));
          EXPECT_EQ(text(listings.listing(option, arch)), text(whole));
          // Cut at the limit as each run is, wherever the limit falls.
          const std::size_t size = whole.bytes.size();
          for (const std::size_t limit : {std::size_t{1}, size / 2, size, size + 1}) {
            if (limit == 0) continue;
            EXPECT_EQ(text(listings.listing(option, arch, limit)), text(tool::listingOfArguments(run, limit)))
                << "limit " << limit;
          }
        }
      }
  }
}

// What was read is kept: a mapped file that shrinks after its first listing makes every later
// one say so, as a run would that read it while it shrank, and lists none of the zeros.
TEST(InProcessListing, OneReadOfAFileThatShrinksSaysSoInEveryLaterListing) {
  const std::string file =
      copyOf(testing::executableWithRpath().string(), "shrinking", 0, macho::MappedFile::kLargestFileRead);
  tool::FileListings listings(file);
  EXPECT_EQ(text(listings.listing('h')), text(tool::listingOfArguments({"-h", file})));
  fs::resize_file(file, 0);
  const std::string message = "obrelle-otool: " + file + ": changed size while it was being read\n\nstatus 1";
  for (const char option : {'l', 'h', 'f'}) EXPECT_EQ(text(listings.listing(option)), message) << option;
}

// Listings made on several threads at once are the listings made one after the other.
TEST(InProcessListing, SeveralThreadsListAsOne) {
  if (systemToolPresent()) GTEST_SKIP() << "/usr/bin/otool is the tool here";
  const ListingPath inProcess(Path::InProcess);
  std::vector<std::vector<std::string>> runs;
  for (const auto& fixture : testing::listingFixtures())
    for (const char* option : {"-l", "-h", "-L", "-o", "-D", "-f"}) runs.push_back({option, fixture.build().string()});
  std::vector<std::vector<std::uint8_t>> expected;
  for (const auto& arguments : runs) expected.push_back(OTool::_resultDataForArguments(arguments));

  constexpr int kThreads = 4;
  std::vector<std::vector<std::vector<std::uint8_t>>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < runs.size(); ++i) {
          // Each thread in its own order, so that different files meet.
          const std::size_t k = (i + static_cast<std::size_t>(t) * 7) % runs.size();
          made[static_cast<std::size_t>(t)].push_back(OTool::_resultDataForArguments(runs[k]));
        }
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t)
    for (std::size_t n = 0; n < made[static_cast<std::size_t>(t)].size(); ++n) {
      const std::size_t k = (n % runs.size() + static_cast<std::size_t>(t) * 7) % runs.size();
      EXPECT_EQ(made[static_cast<std::size_t>(t)][n], expected[k]) << joined(runs[k]);
    }
}

}  // namespace
}  // namespace obrelle
