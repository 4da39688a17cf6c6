// The names of an unpacked archive's files, both ways, on an archive built with python3.
#include "analysis/ArchiveNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "analysis/ShownWalk.h"
#include "support/HandMadeWalk.h"
#include "support/MachOFixtures.h"

namespace fs = std::filesystem;

namespace obrelle {
namespace {

// Follows one zip from unpacking to removal and checks that paths in its temporary folder and
// names under the zip's given path turn into each other. The names object is the shared state: add
// registers the folder, the lookups and the walk in between depend on that entry, and remove drops
// it. The walk gets its renaming as a function taken from names, so the order of taking that
// function and removing the folder matters to the last checks.
TEST(ArchiveNames, NamesTheUnpackedFilesInsideTheArchiveAndBack) {
  const fs::path root = fs::canonical(testing::scratchDirectory("ArchiveNames.both-ways"));
  const fs::path zip = root / "MyApp-1.2.zip";
  ASSERT_EQ(std::system(("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w'); "
                         "z.writestr('MyApp.app/Contents/MacOS/MyApp', 'x'); z.close()\" '" +
                         zip.string() + "'")
                            .c_str()),
            0);
  const std::unique_ptr<UnpackedArchive> unpacked = unpackedArchiveAt(zip.string());
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpackedArchiveAt((root / "MyApp-1.2.zip.py").string()), nullptr) << "no file, no archive";

  ArchiveNames names;
  EXPECT_TRUE(names.empty());
  // The given path is plain text for display: the zip really lies under root, and nothing is
  // created at /in.
  const std::string folder = names.add(*unpacked, "/in/MyApp-1.2.zip");
  EXPECT_EQ(folder, fs::canonical(unpacked->folder()).string());
  const std::string inside = "/in/MyApp-1.2.zip!/MyApp.app/Contents/MacOS/MyApp";
  struct Case {
    std::string unpacked, shown;
  };
  // shownAs works on whole texts, not just on single paths: the third case has the folder twice in
  // one message, and both places are replaced. A match must end at a path boundary, so folder +
  // "2/other" comes back unchanged.
  for (const Case& c : std::vector<Case>{
           {folder + "/MyApp.app/Contents/MacOS/MyApp", inside},
           {folder, "/in/MyApp-1.2.zip!"},
           {"missing " + folder + "/lib.dylib, tried " + folder + "/a",
            "missing /in/MyApp-1.2.zip!/lib.dylib, tried /in/MyApp-1.2.zip!/a"},
           {folder + "2/other", folder + "2/other"},  // another folder whose name begins the same
           {"/usr/lib/libSystem.B.dylib", "/usr/lib/libSystem.B.dylib"},
       }) {
    EXPECT_EQ(names.shownAs(c.unpacked), c.shown) << c.unpacked;
  }
  EXPECT_EQ(names.unpackedPath(inside), folder + "/MyApp.app/Contents/MacOS/MyApp");
  EXPECT_EQ(names.unpackedPath("/in/MyApp-1.2.zip!"), folder);
  // The "!" counts as the archive's border only at the end of the name or before a "/".
  EXPECT_EQ(names.unpackedPath("/in/MyApp-1.2.zip!x/y"), "/in/MyApp-1.2.zip!x/y");
  EXPECT_EQ(names.unpackedPath("/usr/lib/libz.dylib"), "/usr/lib/libz.dylib");
  EXPECT_EQ(names.archiveOf(inside), "/in/MyApp-1.2.zip");
  EXPECT_EQ(names.archiveOf("/in/MyApp-1.2.zip"), std::nullopt);

  // A walk's files go by their shown names; their texts are shown as they are read.
  std::vector<WalkedFile> files;
  files.push_back(test::HandMadeFile(folder + "/MyApp.app/Contents/MacOS/MyApp")
                      .library("@rpath/lib.dylib", folder + "/MyApp.app/lib.dylib")
                      .take());
  const ShownWalk walk(test::walkOf(std::move(files)), names.shownName());
  ASSERT_NE(walk.file(inside), nullptr);
  EXPECT_EQ(walk.shown(walk.file(inside)->path()), inside);
  EXPECT_EQ(walk.keyOf(walk.file(inside)->libraries->front()), "/in/MyApp-1.2.zip!/MyApp.app/lib.dylib");
  // Taken before remove, since shownName gives an empty function once no archive is registered.
  const ShownName before = names.shownName();

  names.remove(folder);
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(names.shownName()) << "nothing to rename: no function to call";
  EXPECT_EQ(before(folder), "/in/MyApp-1.2.zip!") << "a function given out keeps the names it was given with";
  EXPECT_EQ(names.unpackedPath(inside), inside);
}

}  // namespace
}  // namespace obrelle
