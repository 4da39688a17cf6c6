// Archives are built here with python3's zipfile and tarfile, then unpacked.
#include "analysis/ArchiveUnpack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/Exception.h"
#include "support/MachOFixtures.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace obrelle {
namespace {

class ArchiveUnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::canonical(testing::scratchDirectory(std::string("ArchiveUnpack.") + info->name()));
    tmp_ = root_ / "tmp";
    fs::create_directories(tmp_);
  }
  // Runs a python3 program that writes the archive at "out".
  fs::path build(const std::string& name, const std::string& program) {
    const fs::path out = root_ / name;
    const fs::path script = root_ / (name + ".py");
    std::ofstream(script) << "import sys, zipfile, tarfile, io\nout = sys.argv[1]\n" << program;
    EXPECT_EQ(std::system(("python3 '" + script.string() + "' '" + out.string() + "'").c_str()), 0);
    return out;
  }
  std::string refusal(const fs::path& archive, const ArchiveLimits& limits = {}) {
    try {
      UnpackedArchive::unpack(archive.string(), limits, tmp_.string());
    } catch (const PlatformException& e) {
      return e.reason();
    }
    return "unpacked";
  }
  fs::path root_, tmp_;
};

TEST_F(ArchiveUnpackTest, ModesAndLinksAreKeptAndTheFolderGoesAway) {
  const fs::path archive = build("app.tar.gz", R"(
t = tarfile.open(out, "w:gz")
def add(name, data=b"", mode=0o644, link=None):
    info = tarfile.TarInfo(name); info.mode = mode
    if link: info.type = tarfile.SYMTYPE; info.linkname = link
    else: info.size = len(data)
    t.addfile(info, io.BytesIO(data) if not link else None)
add("Kit.framework/Versions/A/Kit", b"kit", 0o755)
add("Kit.framework/Versions/Current", link="A")
add("Kit.framework/Kit", link="Versions/Current/Kit")
add("notes.txt", b"text", 0o600)
t.close()
)");
  EXPECT_TRUE(isArchiveFile(archive.string()));
  std::string folder;
  {
    const auto unpacked = UnpackedArchive::unpack(archive.string(), {}, tmp_.string());
    folder = unpacked->folder();
    const fs::path kit = fs::path(folder) / "Kit.framework";
    EXPECT_EQ(fs::read_symlink(kit / "Kit"), "Versions/Current/Kit");
    EXPECT_EQ(fs::status(kit / "Kit").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(fs::path(folder) / "notes.txt").permissions() & fs::perms::all, fs::perms(0600));
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(tmp_), {}), IsEmpty());
}

TEST_F(ArchiveUnpackTest, HostileArchivesAreRefusedAndLeaveNothing) {
  struct Case {
    std::string name, program, message;
    ArchiveLimits limits;
  };
  ArchiveLimits few;
  few.maxFiles = 3;
  const std::vector<Case> cases = {
      {"dotdot.zip",
       "z = zipfile.ZipFile(out, 'w'); z.writestr('ok.txt', 'x'); z.writestr('../evil', 'x'); z.close()\n",
       "the entry \"../evil\" would be written outside its folder",
       {}},
      {"absolute.tar",
       "t = tarfile.open(out, 'w'); i = tarfile.TarInfo('/tmp/evil'); t.addfile(i, io.BytesIO(b'')); t.close()\n",
       "would be written outside its folder",
       {}},
      {"linkout.tar",
       "t = tarfile.open(out, 'w')\n"
       "i = tarfile.TarInfo('out'); i.type = tarfile.SYMTYPE; i.linkname = '/etc'; t.addfile(i)\n"
       "i = tarfile.TarInfo('out/passwd'); i.size = 1; t.addfile(i, io.BytesIO(b'x')); t.close()\n",
       "cannot unpack \"out/passwd\"",
       {}},
      {"bomb.zip",
       "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED); z.writestr('zeros', b'\\0' * 50000000); z.close()\n",
       "unpacks to more than 200 times its own size",
       {}},
      {"many.zip", "z = zipfile.ZipFile(out, 'w')\nfor k in range(5): z.writestr('f%d' % k, 'x')\nz.close()\n",
       "more than 3 entries", few},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(refusal(build(c.name, c.program), c.limits), HasSubstr(c.message));
    EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(tmp_), {}), IsEmpty());
  }
}

TEST_F(ArchiveUnpackTest, ADiskImageIsNamedWithWhatToDo) {
  const fs::path image = root_ / "App.dmg";
  std::ofstream(image) << std::string(1000, 'x') << "koly" << std::string(508, '\0');
  EXPECT_FALSE(isArchiveFile(image.string()));
  EXPECT_THAT(unreadableArchiveAdvice(image.string()).value_or(""), HasSubstr("mount it"));
  EXPECT_FALSE(unreadableArchiveAdvice((root_ / "tmp").string()));
}

}  // namespace
}  // namespace obrelle
