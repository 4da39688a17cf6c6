// The folder scan: which files count as Mach-O by their first bytes, where links lead, and
// the bounds on depth and count.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "analysis/FolderScan.h"
#include "foundation/Exception.h"
#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"

namespace obrelle {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Takes unsigned bytes because values above 0x7f, such as 0xcf, would not fit a signed char in a
// braced list.
void writeBytes(const fs::path& path, std::initializer_list<unsigned char> bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  for (unsigned char b : bytes) out.put(static_cast<char>(b));
}

// A thin 64-bit little-endian header's first bytes: enough for the scan, which reads no more.
void thinFile(const fs::path& path) { writeBytes(path, {0xcf, 0xfa, 0xed, 0xfe, 7, 0, 0, 1}); }

// Gives each test a scratch folder named after it, and turns the absolute paths of a scan into
// short ones that can be compared.
class FolderScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Inside this namespace plain "testing" means the project's own helpers, so names from
    // GoogleTest need the leading "::".
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::canonical(testing::scratchDirectory(std::string("FolderScan.") + info->name()));
  }
  std::vector<std::string> relative(const FolderScan& scan) const {
    std::vector<std::string> names;
    // Works on the text of the paths and resolves no link, so a file found through a link still
    // shows the link's name.
    for (const std::string& path : scan.paths) names.push_back(fs::path(path).lexically_relative(root_).string());
    return names;
  }
  fs::path root_;
};

TEST_F(FolderScanTest, MachOMagicsAndLookAlikes) {
  const struct {
    const char* name;
    std::initializer_list<unsigned char> bytes;
    bool machO;
  } cases[] = {
      {"thin32", {0xfe, 0xed, 0xfa, 0xce, 0, 0, 0, 7}, true},
      {"thin32-swapped", {0xce, 0xfa, 0xed, 0xfe, 7, 0, 0, 0}, true},
      {"thin64", {0xfe, 0xed, 0xfa, 0xcf, 1, 0, 0, 7}, true},
      {"thin64-swapped", {0xcf, 0xfa, 0xed, 0xfe, 7, 0, 0, 1}, true},
      {"universal-two", {0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 2}, true},
      {"universal64-one", {0xca, 0xfe, 0xba, 0xbf, 0, 0, 0, 1}, true},
      {"java-class", {0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 52}, false},
      {"universal-none", {0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 0}, false},
      {"universal-cut", {0xca, 0xfe, 0xba, 0xbe}, false},
      {"short", {0xcf, 0xfa}, false},
      {"empty", {}, false},
      {"text", {'#', '!', '/', 'b', 'i', 'n'}, false},
  };
  // Universal files and Java classes both begin with ca fe ba be, so the next four bytes decide:
  // as a big-endian slice count, 2 is accepted, while 0 and the class file's 52 are not. A file
  // that ends before the count is refused too.
  for (const auto& c : cases) {
    writeBytes(root_ / c.name, c.bytes);
    EXPECT_EQ(isMachOFileAtPath((root_ / c.name).string()), c.machO) << c.name;
  }
  // A folder or a missing path answers false and does not throw.
  EXPECT_FALSE(isMachOFileAtPath(root_.string()));
  EXPECT_FALSE(isMachOFileAtPath((root_ / "missing").string()));
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(isMachOFileAtPath((root_ / "fifo").string()));  // never opened, so never waited on

  // The fifo is still in the folder, so the scan has to pass it over as well. Directory iteration
  // promises no order, so the list must come out sorted; "-" sorts before "6", which puts
  // universal-two ahead of universal64-one.
  EXPECT_THAT(relative(machOFilesInFolder(root_.string())),
              ElementsAre("thin32", "thin32-swapped", "thin64", "thin64-swapped", "universal-two", "universal64-one"));
}

TEST_F(FolderScanTest, BundlesAreSearchedAndLinksStayInsideTheFolder) {
  // The scanned folder sits one level below the root, which leaves room beside it for link targets
  // that lie outside.
  const fs::path scanned = root_ / "scanned";
  const fs::path framework = scanned / "Kit.framework";
  // One binary with several names, as frameworks have: the links through Current and at the top
  // lead to it, and only the real path may be listed.
  thinFile(framework / "Versions/A/Kit");
  fs::create_directory_symlink("A", framework / "Versions/Current");
  fs::create_symlink("Versions/Current/Kit", framework / "Kit");
  thinFile(scanned / "Tool.app/Contents/MacOS/Tool");
  writeBytes(scanned / "Tool.app/Contents/Info.plist", {'<', '?'});
  thinFile(root_ / "outside/libout.dylib");
  fs::create_symlink(root_ / "outside/libout.dylib", scanned / "link-out.dylib");
  fs::create_directory_symlink(root_ / "outside", scanned / "folder-out");
  // This link leads back to its own folder, so following it blindly would never end.
  fs::create_directory_symlink(".", scanned / "loop");
  // Sorts ahead of the path it points to, so a scan that kept the first name seen for a file would
  // list the link instead.
  fs::create_symlink("Tool.app/Contents/MacOS/Tool", scanned / "a-link-in");
  thinFile(root_ / "linked-folder/libvia.dylib");

  const FolderScan scan = machOFilesInFolder(scanned.string());
  EXPECT_THAT(relative(scan),
              ElementsAre("scanned/Kit.framework/Versions/A/Kit", "scanned/Tool.app/Contents/MacOS/Tool"));
  // Neither bound was met, so it is not a limit that ended the walk at the loop.
  EXPECT_FALSE(scan.stoppedAtCount);
  EXPECT_FALSE(scan.stoppedAtDepth);

  // A folder reached through a link is scanned under the link's path, which stays inside.
  fs::create_directory_symlink(root_ / "linked-folder", root_ / "via");
  // The starting folder may itself be a link, unlike the linked folders met during the scan above,
  // which were not followed.
  EXPECT_THAT(relative(machOFilesInFolder((root_ / "via").string())), ElementsAre("via/libvia.dylib"));
}

// Debug information is no program: a dSYM file is passed over whatever its width, byte order
// or slice, and a "*.dSYM" folder is not looked into even for a loadable file.
TEST_F(FolderScanTest, DsymCompanionsArePassedOver) {
  using testing::FatSlice;
  using testing::MachOBytes;
  // In Mach-O the bit 0x01000000 marks a 64-bit processor type: 0x01000007 is 7 with that bit set,
  // while PowerPC's 18 is without it and goes with a 32-bit header below.
  constexpr std::uint32_t kX86_64 = 0x01000007, kArm64 = 0x0100000c, kPpc = 18;
  constexpr std::uint32_t kExecute = 2, kDylib = 6, kDsym = 10;
  const auto thin = [](std::uint32_t cputype, std::uint32_t filetype, bool is64 = true, bool big = false) {
    return MachOBytes(is64, big, cputype, 0, filetype).bytes();
  };
  const struct {
    const char* name;
    testing::Bytes bytes;
  } files[] = {
      {"App", thin(kX86_64, kExecute)},
      {"App.dSYM/Contents/Resources/DWARF/App", thin(kX86_64, kExecute)},
      {"lib.dylib", thin(kArm64, kDylib)},
      {"loose-dsym", thin(kX86_64, kDsym)},
      {"loose-dsym-ppc", thin(kPpc, kDsym, false, true)},
      {"universal-app",
       testing::universalBytes({{kX86_64, 3, thin(kX86_64, kExecute)}, {kArm64, 0, thin(kArm64, kExecute)}})},
      {"universal-dsym",
       testing::universalBytes({{kX86_64, 3, thin(kX86_64, kExecute)}, {kArm64, 0, thin(kArm64, kDsym)}})},
      {"universal64-dsym", testing::universalBytes({{kArm64, 0, thin(kArm64, kDsym)}}, true)},
  };
  // In universal-dsym only the second slice is debug information and the first is an executable,
  // so a single such slice is enough to pass the file over.
  for (const auto& file : files) {
    fs::create_directories((root_ / file.name).parent_path());
    testing::writeBytes(root_ / file.name, file.bytes);
  }

  EXPECT_THAT(relative(machOFilesInFolder(root_.string())), ElementsAre("App", "lib.dylib", "universal-app"));
  // Still Mach-O to whoever asks about one file.
  EXPECT_TRUE(isMachOFileAtPath((root_ / "loose-dsym").string()));
}

TEST_F(FolderScanTest, DepthAndCountAreBounded) {
  thinFile(root_ / "a/b/c/deep");
  thinFile(root_ / "a/shallow");
  thinFile(root_ / "top1");
  thinFile(root_ / "top2");
  thinFile(root_ / "top3");

  FolderScanLimits limits;
  // a/shallow lies two names below the root and is found; a/b/c/deep lies four below and is cut
  // off. The flag tells the caller that the list may be incomplete.
  limits.maxDepth = 2;
  FolderScan scan = machOFilesInFolder(root_.string(), limits);
  EXPECT_THAT(relative(scan), ElementsAre("a/shallow", "top1", "top2", "top3"));
  EXPECT_TRUE(scan.stoppedAtDepth);
  EXPECT_FALSE(scan.stoppedAtCount);

  // Resets the depth to its default, so that from here on the count alone can stop the scan.
  limits = {};
  limits.maxFiles = 2;
  scan = machOFilesInFolder(root_.string(), limits);
  EXPECT_EQ(scan.paths.size(), 2u);
  EXPECT_TRUE(scan.stoppedAtCount);
  // Exactly five files exist: deep, shallow and the three at the top. Reaching the limit with
  // nothing left over is not a stop, so the flag stays false.
  limits.maxFiles = 5;
  EXPECT_FALSE(machOFilesInFolder(root_.string(), limits).stoppedAtCount);
}

TEST_F(FolderScanTest, NoFolderIsAClearFailure) {
  thinFile(root_ / "file");
  // A plain file gives the same reason as a missing path, since neither is a folder. ADD_FAILURE
  // is reached only when nothing was thrown.
  for (const fs::path& path : {root_ / "missing", root_ / "file"}) {
    try {
      machOFilesInFolder(path.string());
      ADD_FAILURE() << path;
    } catch (const PlatformException& e) {
      EXPECT_EQ(e.reason(), "no folder at " + path.string());
    }
  }
  // An empty folder is no failure: it gives an empty list.
  fs::create_directory(root_ / "empty");
  EXPECT_THAT(machOFilesInFolder((root_ / "empty").string()).paths, IsEmpty());
}

}  // namespace
}  // namespace obrelle
