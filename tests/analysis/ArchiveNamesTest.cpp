// The names of an unpacked archive's files, both ways, on an archive built with python3.
#include "analysis/ArchiveNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/MachOFixtures.h"

namespace fs = std::filesystem;

namespace obrelle {
namespace {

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
  const std::string folder = names.add(*unpacked, "/in/MyApp-1.2.zip");
  EXPECT_EQ(folder, fs::canonical(unpacked->folder()).string());
  const std::string inside = "/in/MyApp-1.2.zip!/MyApp.app/Contents/MacOS/MyApp";
  struct Case {
    std::string unpacked, shown;
  };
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
  EXPECT_EQ(names.unpackedPath("/in/MyApp-1.2.zip!x/y"), "/in/MyApp-1.2.zip!x/y");
  EXPECT_EQ(names.unpackedPath("/usr/lib/libz.dylib"), "/usr/lib/libz.dylib");
  EXPECT_EQ(names.archiveOf(inside), "/in/MyApp-1.2.zip");
  EXPECT_EQ(names.archiveOf("/in/MyApp-1.2.zip"), std::nullopt);

  auto result = InfoDictionary::make();
  auto record = InfoDictionary::make();
  record->setObject(InfoValue(folder + "/MyApp.app/Contents/MacOS/MyApp"), "path");
  result->setObject(InfoValue(record), folder + "/MyApp.app/Contents/MacOS/MyApp");
  const InfoDictionaryRef shown = names.shownUnderArchiveNames(result);
  ASSERT_TRUE(shown->dictionaryForKey(inside));
  EXPECT_EQ(*shown->dictionaryForKey(inside)->stringForKey("path"), inside);

  names.remove(folder);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(names.shownUnderArchiveNames(result), result) << "nothing to rename: the result itself";
  EXPECT_EQ(names.unpackedPath(inside), inside);
}

}  // namespace
}  // namespace obrelle
