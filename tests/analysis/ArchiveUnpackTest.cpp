// Archives are built here with python3's zipfile and tarfile, installer packages with
// tests/support/installer_package.py, then unpacked.
#include "analysis/ArchiveUnpack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/Exception.h"
#include "support/MachOFixtures.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace obrelle {
namespace {

// Builds archives with small Python programs, unpacks them into a scratch folder and checks the
// files, links and modes that result, or the reason for a refusal. Each test has its own root_,
// which holds the archive and the script that wrote it, while unpacking gets tmp_ below it.
// Because of that split, an empty tmp_ after the unpacked object is gone, or after an exception,
// shows that nothing was left behind. The object returned by unpack owns its folder, so tests look
// at the files while it lives and at tmp_ afterwards.
class ArchiveUnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name is part of the folder's name, so tests do not meet in one folder.
    root_ = fs::canonical(testing::scratchDirectory(std::string("ArchiveUnpack.") + info->name()));
    tmp_ = root_ / "tmp";
    fs::create_directories(tmp_);
  }
  // Runs a python3 program that writes the archive at "out".
  fs::path build(const std::string& name, const std::string& program) {
    // Both paths go into the shell command between single quotes, so a name must not contain one.
    const fs::path out = root_ / name;
    const fs::path script = root_ / (name + ".py");
    // The stream is a temporary that is closed at the end of this statement, so the script is
    // complete on disk before python3 reads it.
    std::ofstream(script) << "import sys, zipfile, tarfile, io\nsys.path.insert(0, '" OBRELLE_TEST_PYTHON_SUPPORT
                             "')\nfrom installer_package import *\nout = sys.argv[1]\n"
                          << program;
    // An EXPECT and not an ASSERT, because ASSERT returns without a value and this method returns
    // a path.
    EXPECT_EQ(std::system(("python3 '" + script.string() + "' '" + out.string() + "'").c_str()), 0);
    return out;
  }
  // Gives the reason of the PlatformException, or "unpacked" when there was none, so an archive
  // accepted by mistake shows up as a readable mismatch. Exceptions of unrelated types are not
  // caught and fail the test.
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
  // Kit.framework/Kit reaches its file through two links: Versions/Current/Kit, where Current
  // leads to A, gives Versions/A/Kit.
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
    // Copied out of the object, as the path is needed after the block has destroyed it.
    folder = unpacked->folder();
    const fs::path kit = fs::path(folder) / "Kit.framework";
    // read_symlink gives the link's own text, so a copy of the file in the link's place would fail
    // here.
    EXPECT_EQ(fs::read_symlink(kit / "Kit"), "Versions/Current/Kit");
    // status follows links, so this is the 0755 of Versions/A/Kit, and it also shows that the
    // chain of links resolves.
    EXPECT_EQ(fs::status(kit / "Kit").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(fs::path(folder) / "notes.txt").permissions() & fs::perms::all, fs::perms(0600));
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(tmp_), {}), IsEmpty());
}

// A cancelled unpacking ends at the next entry or block and leaves nothing behind; one that is
// not cancelled goes through with the flag given.
TEST_F(ArchiveUnpackTest, ACancelledUnpackingEndsAndLeavesNothing) {
  const fs::path archive = build("some.zip", R"(
z = zipfile.ZipFile(out, "w")
for i in range(3): z.writestr("f%d" % i, b"x" * 100000)
z.close()
)");
  std::atomic<bool> cancelled{false};
  ArchiveLimits limits;
  // Only the address is kept in limits, so one limits object serves both runs and sees the later
  // change of the flag.
  limits.cancelled = &cancelled;
  // The unpacked object is a temporary that lives to the end of the full expression, so its folder
  // is still there when exists looks. f2 is the last of the three entries, so finding it means the
  // run went through to the end.
  EXPECT_TRUE(fs::exists(UnpackedArchive::unpack(archive.string(), limits, tmp_.string())->folder() + "/f2"));
  cancelled = true;
  EXPECT_THROW(UnpackedArchive::unpack(archive.string(), limits, tmp_.string()), UnpackCancelled);
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(tmp_), {}), IsEmpty());
}

// An archive is checked as it ships: a link that leads out of it (at once, or through other
// links) is left out and named, and the links that stay inside it are kept.
TEST_F(ArchiveUnpackTest, LinksOutOfTheArchiveAreLeftOut) {
  // From lib, "../../outside" climbs one level above the archive's top, while
  // "../lib/../Kit.framework/Kit" returns to the top and stays inside. lib/chain is stored before
  // lib/hop, so that it leads to /etc cannot be known yet when its own entry is read. lib/dangling
  // points to nothing, but to a place inside, and that is enough to be kept.
  const fs::path archive = build("links.tar", R"(
t = tarfile.open(out, "w")
def add(name, link=None, data=b"x"):
    info = tarfile.TarInfo(name)
    if link is None: info.size = len(data); t.addfile(info, io.BytesIO(data))
    else: info.type = tarfile.SYMTYPE; info.linkname = link; t.addfile(info)
add("Kit.framework/Versions/A/Kit")
add("Kit.framework/Versions/Current", "A")
add("Kit.framework/Kit", "Versions/Current/Kit")
add("lib/up", "../../outside/libx.dylib")
add("lib/absolute", "/usr/lib/libz.dylib")
add("lib/chain", "hop")
add("lib/hop", "/etc")
add("lib/dangling", "nowhere")
add("lib/roundabout", "../lib/../Kit.framework/Kit")
t.close()
)");
  const auto unpacked = UnpackedArchive::unpack(archive.string(), {}, tmp_.string());
  const fs::path folder = unpacked->folder();
  std::vector<std::string> left;
  for (const LinkOutside& link : unpacked->linksOutside()) left.push_back(link.link + " -> " + link.target);
  // The order is checked too: it is by link name and not by place in the archive, where lib/up
  // comes first.
  EXPECT_THAT(left, ::testing::ElementsAre("lib/absolute -> /usr/lib/libz.dylib", "lib/chain -> hop", "lib/hop -> /etc",
                                           "lib/up -> ../../outside/libx.dylib"));
  for (const char* gone : {"lib/up", "lib/absolute", "lib/chain", "lib/hop"})
    EXPECT_FALSE(fs::is_symlink(folder / gone)) << gone;
  // is_symlink looks at the link itself; exists would follow it and fail for lib/dangling.
  for (const char* kept : {"Kit.framework/Kit", "Kit.framework/Versions/Current", "lib/dangling", "lib/roundabout"})
    EXPECT_TRUE(fs::is_symlink(folder / kept)) << kept;
  EXPECT_EQ(describeLinkOutside("links.tar", unpacked->linksOutside().front()),
            "links.tar!/lib/absolute links to /usr/lib/libz.dylib, outside the archive: not followed");
}

// Folders that the archive gives no write permission are kept so, and still go with the
// object for a user who is not root: root removes them whatever their modes, so as root the
// unpacking runs in a child that has become nobody. The child works from inside the test's
// folder, by relative names, as the folders above it may be closed to nobody.
TEST_F(ArchiveUnpackTest, FoldersWithoutWritePermissionGoAwayToo) {
  // locked/shut and locked/file come after the entry that makes their parent 0555, so a user who
  // is not root can unpack them only if that mode does not yet bar writing into the folder.
  const fs::path archive = build("locked.tar", R"(
t = tarfile.open(out, "w")
for name, mode in (("locked", 0o555), ("locked/shut", 0o000)):
    info = tarfile.TarInfo(name); info.type = tarfile.DIRTYPE; info.mode = mode; t.addfile(info)
info = tarfile.TarInfo("locked/file"); info.size = 4; info.mode = 0o444
t.addfile(info, io.BytesIO(b"data"))
t.close()
)");
  // The child may run as another user, who has to enter root_, read the archive and create folders
  // in tmp_.
  fs::permissions(root_, fs::perms::all, fs::perm_options::add);
  fs::permissions(tmp_, fs::perms::all, fs::perm_options::add);
  fs::permissions(archive, fs::perms::others_read, fs::perm_options::add);
  // The child must leave through _exit on every path: returning would run the rest of the test
  // program a second time. Its exit status is the only result it hands back.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(root_.c_str()) != 0) _exit(6);
    // The group is changed first, because after setuid the process no longer has the right to
    // change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    try {
      // The object is destroyed at the end of the try block, so the folder is removed by the
      // child, with nobody's rights, before it exits with 0.
      const auto unpacked = UnpackedArchive::unpack(archive.filename().string(), {}, tmp_.filename().string());
      struct stat info {};
      // _exit runs no destructors, so after a 4 the folder also stays in tmp_ and the parent's
      // last check fails as well.
      if (stat((unpacked->folder() + "/locked").c_str(), &info) != 0 || (info.st_mode & 0777) != 0555) _exit(4);
    } catch (...) {
      _exit(5);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit status to read, so the test stops here in that case.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "3: cannot become nobody, 4: the mode was not kept, 5: not unpacked, 6: no folder";
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(tmp_), {}), IsEmpty());
}

// Every case must fail with its own message and leave tmp_ empty, also when valid entries come
// before the refused one, like ok.txt in dotdot.zip.
TEST_F(ArchiveUnpackTest, HostileArchivesAreRefusedAndLeaveNothing) {
  // The name serves as the archive's file name, so messages that begin with the package's name can
  // be compared; message needs to be only a part of the reason.
  struct Case {
    std::string name, program, message;
    ArchiveLimits limits;
  };
  ArchiveLimits few;
  few.maxFiles = 3;
  // In linkout.tar the refusal names the entry that would be written through the link, not the
  // link itself. In bomb.zip, 50000000 zeros deflate to roughly 50 KB, and 200 times that is about
  // 10 MB, so the bound is passed well before the end. In pbzx.pkg the payload of Base.pkg can be
  // read, yet the one in App.pkg is enough to refuse the whole package.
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
      // An installer package's payloads under the same rules, within the package's bounds.
      {"dotdot.pkg",
       "open(out, 'wb').write(product({'App.pkg': {'Payload': payload([('./ok', FILE | 0o644, b'x'), "
       "('../evil', FILE | 0o644, b'x')])}}))\n",
       "dotdot.pkg!/App.pkg/Payload: the entry \"../evil\" would be written outside its folder",
       {}},
      {"absolute.pkg",
       "open(out, 'wb').write(xar([('Payload', payload([('/tmp/evil', FILE | 0o644, b'x')], 'odc'))]))\n",
       "absolute.pkg!/Payload: the entry \"/tmp/evil\" would be written outside its folder",
       {}},
      {"linkout.pkg",
       "open(out, 'wb').write(product({'App.pkg': {'Scripts': payload([('out', LINK | 0o777, b'/etc'), "
       "('out/passwd', FILE | 0o644, b'x')])}}))\n",
       "linkout.pkg!/App.pkg/Scripts: cannot unpack \"out/passwd\"",
       {}},
      {"bomb.pkg",
       "open(out, 'wb').write(xar([('Payload', payload([('zeros', FILE | 0o644, b'\\0' * 50000000)]))]))\n",
       "bomb.pkg: unpacks to more than 200 times its own size",
       {}},
      // Three entries in the package and three in its payload: the bound is the package's.
      {"many.pkg",
       "open(out, 'wb').write(xar([('A', b''), ('B', b''), ('Payload', payload([('f', FILE | 0o644, b'x')]))]))\n",
       "many.pkg: more than 3 entries", few},
      {"pbzx.pkg",
       "open(out, 'wb').write(product({'Base.pkg': {'Payload': payload([('f', FILE | 0o644, b'x')])}, "
       "'App.pkg': {'Payload': b'pbzx' + bytes(12)}}))\n",
       "pbzx.pkg!/App.pkg/Payload is compressed with pbzx, which is not read: expand the package on a Mac with "
       "\"pkgutil --expand-full " +
           (root_ / "pbzx.pkg").string() + " FOLDER\" and give FOLDER instead (obrelle-report --recursive FOLDER)",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(refusal(build(c.name, c.program), c.limits), HasSubstr(c.message));
    // Checked within the loop, since all cases share tmp_ and a leftover must be blamed on the
    // archive that caused it.
    EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(tmp_), {}), IsEmpty());
  }
}

// Recognised by its bytes, an installer package has each component's Payload and Scripts
// unpacked into a folder of the same name, plain cpio or under gzip, in either cpio format,
// with modes, symbolic and hard links; a Payload that is no cpio archive stays a file.
TEST_F(ArchiveUnpackTest, AnInstallerPackageHasItsPayloadsUnpackedInPlace) {
  struct Expected {
    std::string path, content;  // a link: its target
    fs::perms mode;
    // For a link only the target is compared; the loop goes on before it reaches mode and
    // hardLinks.
    bool link = false;
    std::uintmax_t hardLinks = 1;
  };
  // App and Same carry the same number, 7, and must come out as one file with two names, hence a
  // hard link count of 2 on both. The second package has no extension, an uncompressed payload and
  // a Scripts that is plain text, so it covers the other branch of each choice.
  const struct {
    std::string name, program;
    std::vector<Expected> files;
  } cases[] = {
      {"Product.pkg",
       "app = [('.', FOLDER | 0o755, b''), ('./Applications/App.app/Contents/MacOS', FOLDER | 0o755, b''),\n"
       "       ('./Applications/App.app/Contents/MacOS/App', FILE | 0o755, b'app', 7),\n"
       "       ('./Applications/App.app/Contents/MacOS/Same', FILE | 0o755, b'app', 7),\n"
       "       ('./Applications/App.app/Contents/Current', LINK | 0o777, b'MacOS')]\n"
       "open(out, 'wb').write(product({'App.pkg': {'Payload': payload(app),\n"
       "    'Scripts': payload([('./postinstall', FILE | 0o750, b'#!/bin/sh\\n')], 'odc')}}))\n",
       {{"Distribution", "<installer-gui-script minSpecVersion='1'/>", fs::perms(0644)},
        {"App.pkg/Payload/Applications/App.app/Contents/MacOS/App", "app", fs::perms(0755), false, 2},
        {"App.pkg/Payload/Applications/App.app/Contents/MacOS/Same", "app", fs::perms(0755), false, 2},
        {"App.pkg/Payload/Applications/App.app/Contents/Current", "MacOS", fs::perms(0777), true},
        {"App.pkg/Scripts/postinstall", "#!/bin/sh\n", fs::perms(0750)},
        {"App.pkg/PackageInfo", "<pkg-info/>", fs::perms(0644)}}},
      {"component-without-extension",
       "open(out, 'wb').write(xar([('Bom', b'BOMStore'), ('PackageInfo', b'<pkg-info/>'),\n"
       "    ('Payload', payload([('tool', FILE | 0o700, b'tool')], 'odc', compressed=False)),\n"
       "    ('Scripts', b'echo not an archive\\n')]))\n",
       {{"Payload/tool", "tool", fs::perms(0700)}, {"Scripts", "echo not an archive\n", fs::perms(0644)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path package = build(c.name, c.program);
    EXPECT_TRUE(isArchiveFile(package.string()));
    // Lives for one round of the loop, so both folders are gone when tmp_ is checked after it.
    const auto unpacked = UnpackedArchive::unpack(package.string(), {}, tmp_.string());
    for (const Expected& file : c.files) {
      SCOPED_TRACE(file.path);
      const fs::path path = fs::path(unpacked->folder()) / file.path;
      if (file.link) {
        EXPECT_EQ(fs::read_symlink(path), file.content);
        continue;
      }
      // symlink_status does not follow links, so a link to a file with the right content does not
      // pass for the file.
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
      std::ostringstream content;
      content << std::ifstream(path, std::ios::binary).rdbuf();
      EXPECT_EQ(content.str(), file.content);
      EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, file.mode);
      EXPECT_EQ(fs::hard_link_count(path), file.hardLinks);
    }
  }
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(tmp_), {}), IsEmpty());
}

TEST_F(ArchiveUnpackTest, ADiskImageIsNamedWithWhatToDo) {
  const fs::path image = root_ / "App.dmg";
  // The file is 1000 + 4 + 508 = 1512 bytes long, so "koly" starts exactly 512 bytes before the
  // end, where a disk image has its trailer.
  std::ofstream(image) << std::string(1000, 'x') << "koly" << std::string(508, '\0');
  EXPECT_FALSE(isArchiveFile(image.string()));
  // With no advice, value_or gives an empty text that fails the match, where value would throw.
  EXPECT_THAT(unreadableArchiveAdvice(image.string()).value_or(""), HasSubstr("mount it"));
  // A folder gets no advice.
  EXPECT_FALSE(unreadableArchiveAdvice((root_ / "tmp").string()));
}

}  // namespace
}  // namespace obrelle
