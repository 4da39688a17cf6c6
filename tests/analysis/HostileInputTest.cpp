// Names and files meant to hang, loop or exhaust the walk: FIFOs, devices, folders, link
// loops, a library that lists itself, a very long chain. Each must end with findings. And ignore
// files that are no files, or links to someone else's.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iomanip>
#include <sstream>

#include "analysis/EndToEnd.h"
#include "analysis/FindingIgnores.h"
#include "analysis/WalkResultDictionary.h"
#include "foundation/FileTree.h"
#include "support/MachOBytes.h"

namespace obrelle::endtoend {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HostileInput : public EndToEnd {};

TEST_P(HostileInput, InstallNamesThatLeadToNoLibrary) {
  // Neither tool is given the FIFO (the reference tool would wait on it); the limit is
  // only there so a fault here cannot hang the suite.
  OTool::setTimeLimit(std::chrono::seconds(3));
  const std::vector<std::string> names = {"@loader_path/libfifo.dylib", "/usr",
                                          "@loader_path/libloop.dylib", "@loader_path/folder.dylib",
                                          "@executable_path",           "@loader_path/libself.dylib"};
  const fs::path firstSelf = dylib("libself.dylib", names[5], {}, "1.0.0", "1.0.0", "int first(void) { return 1; }\n");
  const fs::path self = dylib("libself.dylib", names[5], {firstSelf});
  std::vector<fs::path> libraries;
  for (std::size_t i = 0; i + 1 < names.size(); ++i)
    libraries.push_back(dylib("lib" + std::to_string(i) + ".dylib", names[i]));
  libraries.push_back(self);
  const fs::path app = place(executable("app", libraries), "app");
  ASSERT_EQ(mkfifo((dir_ / "libfifo.dylib").c_str(), 0755), 0);
  fs::create_symlink("libloop2.dylib", dir_ / "libloop.dylib");
  fs::create_symlink("libloop.dylib", dir_ / "libloop2.dylib");
  fs::create_directory(dir_ / "folder.dylib");
  const fs::path placedSelf = place(self, "libself.dylib");

  const InfoDictionaryRef result = inspect({app});

  struct Expected {
    std::string key;
    Texts errors;
  };
  const std::vector<Expected> expected = {
      {app.string(),
       {"/usr is not at its intended place", names[2] + " is not at its intended place",
        names[3] + " is not at its intended place", "@executable_path is not at its intended place"}},
      {(dir_ / "libfifo.dylib").string(), {"is not a mach-o file"}},
      {"/usr", {"/usr is a directory"}},
      {names[2], {"file not at it's intended place " + names[2]}},
      // Looked for by its name, which exists nowhere as such.
      {names[3], {"file not at it's intended place " + names[3]}},
      // A bare prefix names a folder, never a library.
      {names[4], {"@executable_path can not be determined", "file not at it's intended place @executable_path"}},
      {placedSelf.string(), {}},
  };
  EXPECT_EQ(result->size(), expected.size());
  for (const Expected& e : expected) {
    const InfoDictionaryRef r = record(result, e.key);
    ASSERT_TRUE(r) << e.key;
    EXPECT_EQ(findings(r, "error"), e.errors) << e.key;
  }
  EXPECT_FALSE(record(result, dir_ / "libfifo.dylib")->contains("attributes"));
  EXPECT_THAT(findings(entry(record(result, placedSelf), names[5]), "error"), IsEmpty());
}

// A character device that never ends: no tool is run on it (the reference tool would read it
// until memory runs out).
TEST_P(HostileInput, DeviceAsLibraryAndAsDroppedPath) {
  const fs::path app = place(executable("app", {dylib("libzero.dylib", "/dev/zero")}), "app");
  const InfoDictionaryRef result = inspect({app, "/dev/null"});
  EXPECT_THAT(findings(record(result, "/dev/zero"), "error"), ElementsAre("is not a mach-o file"));
  EXPECT_THAT(findings(record(result, "/dev/null"), "error"), ElementsAre("is not a mach-o file"));
  EXPECT_THAT(findings(entry(record(result, app), "/dev/zero"), "comment"), ElementsAre("actual version:(null)"));
}

// A tool that runs out of time on one file's "-L": that file's inspection failed, which is
// said on its record, and it is not cached, so the next walk inspects it afresh.
TEST_P(HostileInput, ARunOutOfTimeIsAFindingAndIsTriedAgainNextTime) {
  const fs::path lib = place(dylib("libslow.dylib", "@loader_path/libslow.dylib"), "libslow.dylib");
  const fs::path app = place(executable("app", {lib}), "app");
  const fs::path marker = dir_ / "hang";
  const fs::path wrapper = dir_ / "slow-otool";
  std::ofstream(wrapper) << "#!/bin/sh\n"
                            "[ \"$1\" = -L ] && [ \"$2\" = '"
                         << lib.string() << "' ] && [ -e '" << marker.string()
                         << "' ] && exec sleep 600\n"
                            "exec '"
                         << toolPath(GetParam()) << "' \"$@\"\n";
  fs::permissions(wrapper, static_cast<fs::perms>(0755));
  setenv("OBRELLE_OTOOL", wrapper.c_str(), 1);   // restored by the fixture
  OTool::setTimeLimit(std::chrono::seconds(3));  // every other run finishes well within it

  std::ofstream{marker};
  const InfoDictionaryRef first = inspect({app});
  EXPECT_THAT(findings(record(first, lib), "error"), ElementsAre("slow-otool -L did not finish within 3 s"));
  EXPECT_THAT(findings(record(first, app), "error"), IsEmpty());

  fs::remove(marker);
  const InfoDictionaryRef second = inspect({app});
  EXPECT_THAT(allErrors(second), IsEmpty());
  EXPECT_EQ(*record(second, lib)->stringForKey("id"), "@loader_path/libslow.dylib");
}

// Bundle layouts that lead nowhere or back into themselves.
TEST_P(HostileInput, BundlesThatLeadNowhere) {
  const fs::path exe = executable("Foo", {});
  // An information property list that is a FIFO is never opened.
  const fs::path fifoPlist = appBundle("FifoPlist", exe);
  fs::remove(fifoPlist / "Contents" / "Info.plist");
  ASSERT_EQ(mkfifo((fifoPlist / "Contents" / "Info.plist").c_str(), 0644), 0);
  // A bundle whose executable is the bundle itself.
  const fs::path selfish = dir_ / "Selfish.app";
  fs::create_directories(selfish / "Contents" / "MacOS");
  std::ofstream(selfish / "Contents" / "Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
         "<string>../../../Selfish.app</string></dict></plist>\n";
  // A dropped link loop.
  fs::create_symlink("loopB", dir_ / "loopA");
  fs::create_symlink("loopA", dir_ / "loopB");

  const InfoDictionaryRef result = inspect({fifoPlist, selfish, dir_ / "loopA"});

  EXPECT_THAT(findings(record(result, fifoPlist), "error"), ElementsAre(fifoPlist.string() + " is a directory"));
  EXPECT_THAT(findings(record(result, selfish), "error"), ElementsAre(selfish.string() + " is a directory"));
  EXPECT_THAT(findings(record(result, dir_ / "loopA"), "error"),
              ElementsAre("no such file or folder " + (dir_ / "loopA").string()));
}

// A name the kernel opens, but whose links spelled out one after the other grow past the
// longest path the system takes: the walk cannot resolve it, and says what stands there.
TEST_P(HostileInput, NameThatExistsButCannotBeResolved) {
  fs::create_directory(dir_ / "y");
  place(dylib("libfar.dylib", "@loader_path/libfar.dylib"), "libfar.dylib");
  std::string detour;
  for (int i = 0; i < 700; ++i) detour += "y/../";
  fs::create_symlink(detour + "second", dir_ / "first");
  fs::create_symlink(detour + "libfar.dylib", dir_ / "second");
  const fs::path name = dir_ / "first";
  ASSERT_TRUE(fs::is_regular_file(name));

  const InfoDictionaryRef result = inspect({name});

  ASSERT_THAT(keysOf(result), ElementsAre(name.string()));
  EXPECT_THAT(findings(record(result, name), "error"), ElementsAre(name.string() + " is not a mach-o file"));
}

// "lib0042.dylib".
std::string chainName(int n) {
  std::ostringstream text;
  text << "lib" << std::setw(4) << std::setfill('0') << n << ".dylib";
  return text.str();
}

// Real linker output with its two names rewritten: lib0000 lists lib0001, which lists
// lib0002, and so on; the last one lists a library that is not there.
std::vector<fs::path> writeChain(const fs::path& dir, int length) {
  const fs::path next = dylib("lib0001.dylib", "@loader_path/lib0001.dylib");
  const fs::path templateFile = dylib("lib0000.dylib", "@loader_path/lib0000.dylib", {next});
  std::string bytes(fs::file_size(templateFile), '\0');
  std::ifstream(templateFile, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::size_t own = bytes.find("lib0000.dylib");
  const std::size_t listed = bytes.find("lib0001.dylib");
  if (own == std::string::npos || listed == std::string::npos) throw std::runtime_error("template names not found");
  std::vector<fs::path> chain;
  for (int i = 0; i < length; ++i) {
    std::string copy = bytes;
    copy.replace(own, 13, chainName(i));
    copy.replace(listed, 13, chainName(i + 1));
    chain.push_back(dir / chainName(i));
    std::ofstream(chain.back(), std::ios::binary) << copy;
    fs::permissions(chain.back(), static_cast<fs::perms>(0755));
  }
  return chain;
}

TEST_P(HostileInput, LongChainOfLibraries) {
  // Four runs of the reference tool per file take minutes for the whole chain.
  if (GetParam() == Tool::Reference)
    GTEST_SKIP() << "the chain runs with our tool only: the reference tool is too slow for 2,000 files";
#ifdef OBRELLE_TEST_SANITIZED
  // Each run of the instrumented tool costs ten times more; a shorter chain still takes
  // every path of the walk, and the plain build runs the whole length.
  constexpr int kLength = 200;
#else
  constexpr int kLength = 2000;
#endif
  const std::vector<fs::path> chain = writeChain(dir_, kLength);

  const InfoDictionaryRef result = inspect({chain.front()});

  ASSERT_EQ(result->size(), static_cast<std::size_t>(kLength + 1));
  const std::string end = "@loader_path/" + chainName(kLength);
  EXPECT_THAT(findings(record(result, end), "error"), ElementsAre("file not at it's intended place " + end));
  EXPECT_THAT(findings(record(result, chain.back()), "error"), ElementsAre(end + " is not at its intended place"));
  // Every other file is found, with nothing wrong.
  EXPECT_EQ(allErrors(result).size(), 3u);
  EXPECT_EQ(*record(result, chain[123])->stringForKey("id"), "@loader_path/lib0123.dylib");
}

// lib0000 lists @rpath/lib0001 and so on, each with an rpath of its own to a folder that is not
// there; only the executable's rpath, at the far end of every load chain, finds them.
std::vector<fs::path> writeRpathChain(const fs::path& dir, int length) {
  FixtureRecipe recipe;
  recipe.name = "lib0001.dylib";
  recipe.kind = FixtureKind::Dylib;
  recipe.source = "int library_function(void) { return 0; }\n";
  recipe.installName = "@rpath/lib0001.dylib";
  const fs::path next = buildFixture(recipe);
  recipe.name = "lib0000.dylib";
  recipe.installName = "@rpath/lib0000.dylib";
  recipe.libraries = {next};
  recipe.extraArgs = {"-Wl,-rpath,@loader_path/nowhere0000"};
  const fs::path templateFile = buildFixture(recipe);
  std::string bytes(fs::file_size(templateFile), '\0');
  std::ifstream(templateFile, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::size_t own = bytes.find("lib0000.dylib");
  const std::size_t listed = bytes.find("lib0001.dylib");
  const std::size_t rpath = bytes.find("nowhere0000");
  if (own == std::string::npos || listed == std::string::npos || rpath == std::string::npos)
    throw std::runtime_error("template names not found");
  std::vector<fs::path> chain;
  for (int i = 0; i < length; ++i) {
    std::string copy = bytes;
    copy.replace(own, 13, chainName(i));
    copy.replace(listed, 13, chainName(i + 1));
    copy.replace(rpath, 11, "nowhere" + chainName(i).substr(3, 4));
    chain.push_back(dir / chainName(i));
    std::ofstream(chain.back(), std::ios::binary) << copy;
    fs::permissions(chain.back(), static_cast<fs::perms>(0755));
  }
  return chain;
}

TEST_P(HostileInput, LongChainOfRpaths) {
  if (GetParam() == Tool::Reference)
    GTEST_SKIP() << "the chain runs with our tool only: the reference tool is too slow for long chains";
#ifdef OBRELLE_TEST_SANITIZED
  constexpr int kLength = 100;
#else
  constexpr int kLength = 500;
#endif
  const std::vector<fs::path> chain = writeRpathChain(dir_, kLength);
  FixtureRecipe program;
  program.name = "app";
  program.source = "int main(void) { return 0; }\n";
  program.libraries = {chain.front()};
  program.extraArgs = {"-Wl,-rpath,@loader_path"};
  const fs::path app = place(buildFixture(program), "app");

  const InfoDictionaryRef result = inspect({app});

  ASSERT_EQ(result->size(), static_cast<std::size_t>(kLength + 2));
  const std::string end = "@rpath/" + chainName(kLength);
  EXPECT_THAT(allErrors(result), ::testing::SizeIs(3));
  EXPECT_THAT(findings(record(result, end), "error"), ElementsAre("file not at it's intended place " + end));
  const InfoDictionaryRef deep = record(result, chain[kLength / 2]);
  ASSERT_TRUE(deep);
  const InfoDictionaryRef deepEntry = entry(deep, "@rpath/" + chainName(kLength / 2 + 1));
  ASSERT_TRUE(deepEntry);
  EXPECT_EQ(*deepEntry->stringForKey("foundBy"), "@rpath @loader_path");
  // The miss at the end tried every folder of the chain; the entry keeps the first ones and
  // says how many more there were.
  const InfoArrayRef tried = entry(record(result, chain.back()), end)->arrayForKey("triedPaths");
  ASSERT_TRUE(tried);
  EXPECT_EQ(tried->size(), 65u);
  EXPECT_EQ(*tried->at(0).string(),
            (dir_ / ("nowhere" + chainName(kLength - 1).substr(3, 4)) / chainName(kLength)).string());
  EXPECT_EQ(*tried->at(64).string(), "... and " + std::to_string(kLength + 1 - 64) + " more");
}

// Universal files whose headers lie: the walk over every architecture ends with a record
// for each, and an error where nothing sound could be listed.
TEST_P(HostileInput, UniversalHeadersThatLie) {
  using obrelle::testing::FatEntry;
  auto bytesOf = [](const fs::path& file) {
    std::string text(fs::file_size(file), '\0');
    std::ifstream(file, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    return obrelle::testing::Bytes(text.begin(), text.end());
  };
  const auto intel = bytesOf(executable("thin-intel", {}));
  const std::uint32_t x86_64 = 0x01000007, arm64 = 0x0100000c;
  const std::uint64_t size = intel.size();
  const struct {
    const char* name;
    std::vector<FatEntry> entries;
    std::int64_t nfatArch;
  } cases[] = {
      {"no slices", {}, -1},
      {"one architecture twice",
       {{x86_64, 3, 0x4000, size, 14}, {x86_64, 3, 0x4000 + ((size + 0x3fff) & ~0x3fffULL), size, 14}},
       -1},
      {"a slice past the end", {{x86_64, 3, 0x4000, size, 14}, {arm64, 0, 0x100000, size, 14}}, -1},
      {"slices that overlap", {{x86_64, 3, 0x4000, size, 14}, {arm64, 0, 0x4000, size, 14}}, -1},
      {"an unknown processor",
       {{x86_64, 3, 0x4000, size, 14}, {0x4242, 7, 0x4000 + ((size + 0x3fff) & ~0x3fffULL), size, 14}},
       -1},
      {"more entries claimed than there are", {{x86_64, 3, 0x4000, size, 14}}, 1000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = obrelle::testing::universalHeaderBytes(c.entries, false, c.nfatArch);
    for (const FatEntry& entry : c.entries)
      if (entry.offset < 0x80000) obrelle::testing::place(file, entry.offset, intel);
    const fs::path path = dir_ / (std::string("lying-") + std::to_string(&c - cases));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    fs::permissions(path, static_cast<fs::perms>(0755));

    const InfoDictionaryRef result = walkResultDictionary(inspectProgram({path.string()}));

    const InfoDictionaryRef own = record(result, path);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->contains("error")) << own->description();
  }
}

// Only a regular file is read: a FIFO in the ignore file's place would keep the reader
// waiting for a writer for ever, so it is passed over and said, as a folder or a device is.
TEST(FindingIgnores, WhatIsNoRegularFileIsPassedOverAndSaid) {
  const std::string root = obrelle::testing::scratchRoot("FindingIgnores.NoRegularFile");
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
  std::filesystem::create_directories(root + "/folder");
  const struct {
    std::string path;
    const char* kind;
  } cases[] = {{root + "/fifo", "a FIFO"}, {root + "/folder", "a folder"}, {"/dev/null", "a device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const IgnoreRules rules = ignoreRulesFromFile(c.path);
    EXPECT_TRUE(rules.rules.empty());
    EXPECT_TRUE(rules.errors.empty());
    ASSERT_EQ(rules.skipped.size(), 1u);
    EXPECT_EQ(rules.skipped[0], c.path + " is " + c.kind + ", not an ignore file: passed over");
  }
}

// The window writes the ignore file of a folder that may have come from anyone: never through
// a link (which could point at a shell's start-up file), never into a FIFO, a folder or
// another user's file.
TEST(FindingIgnores, LinesAreWrittenOnlyIntoTheUsersOwnRegularFile) {
  const std::string root = obrelle::testing::scratchRoot("FindingIgnores.AppendRefused");
  obrelle::testing::writeFile(root + "/profile", "export PATH=/usr/bin\n");
  obrelle::testing::makeLink(root + "/profile", root + "/link/.obrelle-ignore");
  obrelle::testing::makeLink(root + "/nowhere", root + "/dangling/.obrelle-ignore");
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
  std::filesystem::create_directories(root + "/folder/.obrelle-ignore");
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {root + "/link/.obrelle-ignore", "it is a symbolic link"},
      {root + "/dangling/.obrelle-ignore", "it is a symbolic link"},
      {root + "/fifo", ""},  // no reader: refused at the open, with the system's words
      {root + "/folder/.obrelle-ignore", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_FALSE(appendIgnoreLine(c.path, "identity ./a.node", &why));
    EXPECT_EQ(why.rfind("cannot write " + c.path + ": ", 0), 0u) << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  std::ifstream profile(root + "/profile");
  std::stringstream text;
  text << profile.rdbuf();
  EXPECT_EQ(text.str(), "export PATH=/usr/bin\n");
  EXPECT_FALSE(std::filesystem::exists(root + "/nowhere"));

  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string foreign = root + "/foreign/.obrelle-ignore";
  obrelle::testing::writeFile(foreign, "identity\n");
  ASSERT_EQ(chown(foreign.c_str(), 4242, 4242), 0);
  std::string why;
  EXPECT_FALSE(appendIgnoreLine(foreign, "permissions", &why));
  EXPECT_NE(why.find("belongs to another user"), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Tools, HostileInput, ::testing::Values(Tool::InProcess, Tool::Ours, Tool::Reference),
                         toolName);

}  // namespace
}  // namespace obrelle::endtoend
