/*
 * Exercises the cache of analysis records through the one instance the process shares. That
 * instance outlives each case, so what one case stores is still there for the next, and the cases
 * keep apart by using different paths. Records come from one helper, go in under a path and are
 * read back as const records.
 */
#include <gtest/gtest.h>

#include <thread>

#include "analysis/FileDatabase.h"

namespace obrelle {
namespace {

// Nests a dictionary in an array in a dictionary, so a copy that stopped at the top level would
// show.
InfoDictionaryRef recordWithOneLibrary(const std::string& path) {
  auto entry = InfoDictionary::make();
  entry->setObject("/usr/lib/libz.dylib", "path");
  auto libraries = InfoArray::make();
  libraries->append(entry);
  auto record = InfoDictionary::make();
  record->setObject(path, "path");
  record->setObject(libraries, "libraries");
  return record;
}

TEST(FileDatabase, OneInstanceForTheProcess) {
  EXPECT_EQ(&FileDatabase::sharedInstance(), &FileDatabase::sharedInstance());
}

TEST(FileDatabase, KeepsACopyThatLaterChangesNeverReach) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  const auto record = recordWithOneLibrary("/opt/a.dylib");
  cache.setInfo(record, "/opt/a.dylib");

  // Changes at three depths: the record, an entry inside its array, and the array's length. A
  // shallow copy would hold against the first alone.
  record->addObject("duplicate library", "warning");
  record->arrayForKey("libraries")->at(0).dictionary()->addObject("library is old", "comment");
  record->arrayForKey("libraries")->append("x");

  const ConstInfoDictionaryRef cached = cache.infoForPath("/opt/a.dylib");
  ASSERT_TRUE(cached);
  EXPECT_FALSE(cached->contains("warning"));
  const InfoArrayRef libraries = cached->arrayForKey("libraries");
  ASSERT_EQ(libraries->size(), 1u);
  EXPECT_FALSE(libraries->at(0).dictionary()->contains("comment"));
  EXPECT_EQ(*recordWithOneLibrary("/opt/a.dylib"), *cached);
}

TEST(FileDatabase, ReplacesRemovesAndComparesPathsExactly) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  // The record's own "path" serves as a marker unlike the key, so the lookup shows which store
  // won.
  cache.setInfo(recordWithOneLibrary("first"), "/opt/b.dylib");
  cache.setInfo(recordWithOneLibrary("second"), "/opt/b.dylib");
  EXPECT_EQ(*cache.infoForPath("/opt/b.dylib")->stringForKey("path"), "second");
  // Keys are compared as text: this spelling names the same file, yet finds nothing.
  EXPECT_EQ(cache.infoForPath("/opt/./b.dylib"), nullptr);
  EXPECT_EQ(cache.infoForPath("/never/stored"), nullptr);

  // Storing null under a path acts as a removal.
  cache.setInfo(nullptr, "/opt/b.dylib");
  EXPECT_EQ(cache.infoForPath("/opt/b.dylib"), nullptr);

  cache.setInfo(recordWithOneLibrary("third"), "/opt/b.dylib");
  cache.setInfo(recordWithOneLibrary("other"), "/opt/c.dylib");
  cache.removeInfoForPath("/opt/b.dylib");
  cache.removeInfoForPath("/never/stored");
  EXPECT_EQ(cache.infoForPath("/opt/b.dylib"), nullptr);
  EXPECT_EQ(*cache.infoForPath("/opt/c.dylib")->stringForKey("path"), "other");
}

// Any architecture's record answers for what every slice's record holds alike; a path that
// only begins like another is no match.
TEST(FileDatabase, AnyArchitecturesRecordOfAPath) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  EXPECT_EQ(cache.anyInfoForPath("/opt/u.dylib"), nullptr);
  cache.setInfo(recordWithOneLibrary("arm"), "/opt/u.dylib", "arm64");
  cache.setInfo(recordWithOneLibrary("longer"), "/opt/u.dylib.old");
  EXPECT_EQ(*cache.anyInfoForPath("/opt/u.dylib")->stringForKey("path"), "arm");
  EXPECT_EQ(cache.anyInfoForPath("/opt/u"), nullptr);
  // This path extends one stored key and is the beginning of the other, "/opt/u.dylib.old";
  // neither may answer.
  EXPECT_EQ(cache.anyInfoForPath("/opt/u.dylib.o"), nullptr);
  // Removal names no architecture, yet the arm64 record must go too.
  cache.removeInfoForPath("/opt/u.dylib");
  EXPECT_EQ(cache.anyInfoForPath("/opt/u.dylib"), nullptr);
}

TEST(FileDatabase, SafeFromSeveralThreads) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  std::vector<std::thread> threads;
  // Each thread keeps to its own folder and cycles through seven paths, so entries are replaced
  // again and again while the value read back stays predictable.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i % 7);
        cache.setInfo(recordWithOneLibrary(path), path);
        const ConstInfoDictionaryRef found = cache.infoForPath(path);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found->stringForKey("path"), path);
      }
    });
  // A std::thread destroyed while still joinable ends the process, so each is joined before the
  // vector goes.
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace obrelle
