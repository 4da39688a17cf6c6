// The mapping a file is listed through: its size bound, and a file that shrinks while it is
// read, which in-process must not end the process; and the file read in parts for its symbols.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "otool/macho/FileInput.h"
#include "support/MachOFixtures.h"

namespace obrelle::testing {
namespace {

namespace fs = std::filesystem;
using macho::MappedFile;

// Larger than the files that are read rather than mapped, so these are mappings.
constexpr std::size_t kPages = MappedFile::kLargestFileRead + 3 * 4096;

fs::path filled(const fs::path& dir, const std::string& name, char byte) {
  const fs::path file = dir / name;
  std::ofstream(file, std::ios::binary) << std::string(kPages, byte);
  return file;
}

// Reads through a pointer the compiler must not keep from the mapping.
unsigned char readAt(const MappedFile& file, std::size_t offset) {
  return static_cast<const volatile unsigned char*>(file.bytes().data())[offset];
}

TEST(MappedFile, AFileThatShrinksWhileReadReadsZerosAndSaysSo) {
  const fs::path dir = scratchDirectory("MappedFileShrinks");
  const fs::path older = filled(dir, "older", '\xab');
  const fs::path later = filled(dir, "later", '\xcd');
  MappedFile first, second;
  std::string error;
  ASSERT_TRUE(first.open(older.c_str(), error)) << error;
  ASSERT_TRUE(second.open(later.c_str(), error)) << error;
  EXPECT_EQ(readAt(first, 0), 0xab);
  EXPECT_EQ(readAt(first, kPages - 1), 0xab);
  EXPECT_FALSE(first.shrank());

  // The older of two open mappings loses its pages, read before and not.
  fs::resize_file(older, 0);
  EXPECT_EQ(readAt(first, 0), 0);
  EXPECT_EQ(readAt(first, kPages - 1), 0);
  EXPECT_TRUE(first.shrank());
  EXPECT_EQ(readAt(second, kPages - 1), 0xcd);
  EXPECT_FALSE(second.shrank());
}

// A small file is read whole at once: what shrinks after that is no longer the reader's concern,
// and what shrank before the read ends early and reads as zeros.
TEST(MappedFile, ASmallFileIsReadWhole) {
  const fs::path dir = scratchDirectory("MappedFileSmall");
  const fs::path file = dir / "small";
  std::ofstream(file, std::ios::binary) << std::string(100, '\x5a');
  MappedFile small;
  std::string error;
  ASSERT_TRUE(small.open(file.c_str(), error)) << error;
  fs::resize_file(file, 0);
  ASSERT_EQ(small.bytes().size(), 100u);
  EXPECT_EQ(small.bytes()[99], 0x5a);
  EXPECT_FALSE(small.shrank());
}

TEST(MappedFile, AFileLargerThanTheReaderTakesIsRefused) {
  const fs::path dir = scratchDirectory("MappedFileLarge");
  for (const std::uint64_t size : {MappedFile::kLargestFile, MappedFile::kLargestFile + 1}) {
    const fs::path file = dir / ("zeros-" + std::to_string(size));
    std::ofstream{file};
    fs::resize_file(file, size);  // sparse
    MappedFile mapped;
    std::string error;
    const bool opened = mapped.open(file.c_str(), error);
    EXPECT_EQ(opened, size <= MappedFile::kLargestFile) << size;
    EXPECT_EQ(error, opened ? "" : "is larger than 4 GiB");
    EXPECT_EQ(mapped.bytes().size(), opened ? size : 0);
  }
}

TEST(MappedFile, NonRegularFilesAndMissingOnesGiveTheReason) {
  const fs::path dir = scratchDirectory("MappedFileKinds");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {{(dir / "missing").string(), "No such file or directory"},
               {dir.string(), "is a directory"},
               {(dir / "fifo").string(), "is a FIFO"},
               {"/dev/null", "is a character device"}};
  for (const auto& c : cases) {
    MappedFile file;
    std::string error;
    EXPECT_FALSE(file.open(c.path.c_str(), error)) << c.path;
    EXPECT_EQ(error, c.reason) << c.path;
    macho::PartlyReadFile parts;
    std::string partsError;
    EXPECT_FALSE(parts.open(c.path.c_str(), partsError)) << c.path;
    EXPECT_EQ(partsError, c.reason) << c.path;
  }
}

// Only the parts asked for hold the file's bytes; the rest reads as zeros, a part past the end
// is cut there, and a file that shrank before a part was read says so.
TEST(PartlyReadFile, OnlyThePartsReadHoldTheFile) {
  const fs::path dir = scratchDirectory("PartlyReadFile");
  const fs::path path = dir / "file";
  std::string contents(3 * 4096, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('a' + i % 26);
  std::ofstream(path, std::ios::binary) << contents;

  macho::PartlyReadFile file;
  std::string error;
  ASSERT_TRUE(file.open(path.c_str(), error)) << error;
  ASSERT_EQ(file.bytes().size(), contents.size());
  ASSERT_TRUE(file.read(10, 20, error)) << error;
  ASSERT_TRUE(file.read(contents.size() - 5, 4096, error)) << error;
  ASSERT_TRUE(file.read(contents.size() + 10, 5, error)) << error;
  std::string expected(contents.size(), '\0');
  expected.replace(10, 20, contents, 10, 20);
  expected.replace(contents.size() - 5, 5, contents, contents.size() - 5, 5);
  EXPECT_EQ(std::string(file.bytes().begin(), file.bytes().end()), expected);
  EXPECT_FALSE(file.shrank());

  fs::resize_file(path, 4096);
  ASSERT_TRUE(file.read(4000, 200, error)) << error;
  EXPECT_EQ(std::string(file.bytes().begin() + 4000, file.bytes().begin() + 4096), contents.substr(4000, 96));
  EXPECT_EQ(file.bytes()[4096], 0);
  EXPECT_TRUE(file.shrank());
}

// The buffer a thread reuses from file to file holds nothing of the file before, and a second
// file open at once gets its own.
TEST(PartlyReadFile, NothingOfOneFileShowsInTheNext) {
  const fs::path dir = scratchDirectory("PartlyReadFileNext");
  const fs::path first = dir / "first";
  const fs::path second = dir / "second";
  std::ofstream(first, std::ios::binary) << std::string(8192, 'x');
  std::ofstream(second, std::ios::binary) << std::string(4096, 'y');
  std::string error;
  {
    macho::PartlyReadFile file;
    ASSERT_TRUE(file.open(first.c_str(), error)) << error;
    ASSERT_TRUE(file.read(0, 8192, error)) << error;
  }
  macho::PartlyReadFile next;
  ASSERT_TRUE(next.open(second.c_str(), error)) << error;
  ASSERT_TRUE(next.read(100, 10, error)) << error;
  macho::PartlyReadFile atOnce;
  ASSERT_TRUE(atOnce.open(first.c_str(), error)) << error;
  ASSERT_TRUE(atOnce.read(0, 8192, error)) << error;
  std::string expected(4096, '\0');
  expected.replace(100, 10, 10, 'y');
  EXPECT_EQ(std::string(next.bytes().begin(), next.bytes().end()), expected);
  EXPECT_EQ(std::string(atOnce.bytes().begin(), atOnce.bytes().end()), std::string(8192, 'x'));
}

// The handler answers only for the mappings of the thread that faults: any other SIGBUS
// still ends the process as it would have.
TEST(MappedFileDeathTest, ABusErrorThatIsNotOursStillEndsTheProcess) {
  const fs::path dir = scratchDirectory("MappedFileNotOurs");
  const fs::path ours = filled(dir, "ours", 'a');
  const fs::path theirs = filled(dir, "theirs", 'b');
  auto shrinkTheirs = [&] {
    MappedFile file;
    std::string error;
    if (!file.open(ours.c_str(), error)) return;
    const int fd = open(theirs.c_str(), O_RDONLY);
    const void* mapped = mmap(nullptr, kPages, PROT_READ, MAP_PRIVATE, fd, 0);
    fs::resize_file(theirs, 0);
    (void)static_cast<const volatile unsigned char*>(mapped)[0];
  };
  EXPECT_DEATH(shrinkTheirs(), "");
  auto sent = [&] {
    MappedFile file;
    std::string error;
    if (!file.open(ours.c_str(), error)) return;
    raise(SIGBUS);
  };
  EXPECT_DEATH(sent(), "");
}

}  // namespace
}  // namespace obrelle::testing
