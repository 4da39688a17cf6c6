/*
 * Checks the cache of file records that the whole process shares: storing, reading and removing by
 * path and architecture, lookup whatever the architecture, removal by folder, and use from several
 * threads. The cases work on the one shared instance and do not empty it afterwards, so each keeps
 * to paths of its own. A new case that reuses another's path could find that case's records.
 */
#include <gtest/gtest.h>

#include <thread>

#include "analysis/FileDatabase.h"

namespace obrelle {
namespace {

// The path inside the record is only a label here. Cases store records labelled "first" or "arm"
// under other paths, so that the label tells which record a lookup returned.
ConstFileRecordRef recordWithOneLibrary(const std::string& path) {
  auto record = std::make_shared<FileRecord>();
  record->path = path;
  record->libraries = {{"/usr/lib/libz.dylib", "1.0.0", "1.0.0", {}}};
  return record;
}

TEST(FileDatabase, OneInstanceForTheProcess) {
  EXPECT_EQ(&FileDatabase::sharedInstance(), &FileDatabase::sharedInstance());
}

// The record is shared, never copied: nobody can change it, and every walk that reaches the
// file reads the one record.
TEST(FileDatabase, KeepsTheRecordItIsGiven) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  const auto record = recordWithOneLibrary("/opt/a.dylib");
  cache.setInfo(record, "/opt/a.dylib");
  EXPECT_EQ(cache.infoForPath("/opt/a.dylib"), record);
  EXPECT_EQ(cache.infoForPath("/opt/a.dylib", "arm64"), nullptr) << "another architecture's record is another";
}

TEST(FileDatabase, ReplacesRemovesAndComparesPathsExactly) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  cache.setInfo(recordWithOneLibrary("first"), "/opt/b.dylib");
  cache.setInfo(recordWithOneLibrary("second"), "/opt/b.dylib");
  EXPECT_EQ(cache.infoForPath("/opt/b.dylib")->path, "second");
  // This names the same file as "/opt/b.dylib" but misses, because keys are compared as text with
  // no "." folded away.
  EXPECT_EQ(cache.infoForPath("/opt/./b.dylib"), nullptr);
  EXPECT_EQ(cache.infoForPath("/never/stored"), nullptr);

  // Storing null makes the path read as never stored, instead of leaving an old record behind.
  cache.setInfo(nullptr, "/opt/b.dylib");
  EXPECT_EQ(cache.infoForPath("/opt/b.dylib"), nullptr);

  cache.setInfo(recordWithOneLibrary("third"), "/opt/b.dylib");
  cache.setInfo(recordWithOneLibrary("other"), "/opt/c.dylib");
  cache.removeInfoForPath("/opt/b.dylib");
  // Removing a path that was never stored changes nothing.
  cache.removeInfoForPath("/never/stored");
  EXPECT_EQ(cache.infoForPath("/opt/b.dylib"), nullptr);
  EXPECT_EQ(cache.infoForPath("/opt/c.dylib")->path, "other");
}

// Any architecture's record answers for what every slice's record holds alike; a path that
// only begins like another is no match.
TEST(FileDatabase, AnyArchitecturesRecordOfAPath) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  EXPECT_EQ(cache.anyInfoForPath("/opt/u.dylib"), nullptr);
  cache.setInfo(recordWithOneLibrary("arm"), "/opt/u.dylib", "arm64");
  cache.setInfo(recordWithOneLibrary("longer"), "/opt/u.dylib.old");
  EXPECT_EQ(cache.anyInfoForPath("/opt/u.dylib")->path, "arm");
  EXPECT_EQ(cache.anyInfoForPath("/opt/u"), nullptr);
  // This text lies between the two stored paths: longer than "/opt/u.dylib", shorter than
  // "/opt/u.dylib.old". It must match neither.
  EXPECT_EQ(cache.anyInfoForPath("/opt/u.dylib.o"), nullptr);
  // No architecture is named, yet the arm64 record goes too.
  cache.removeInfoForPath("/opt/u.dylib");
  EXPECT_EQ(cache.anyInfoForPath("/opt/u.dylib"), nullptr);
}

// A folder's records go together, of every architecture and depth; a folder whose name
// only begins like it keeps its own.
TEST(FileDatabase, ForgetsEveryRecordUnderAFolder) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  for (const char* path :
       {"/tmp/unpacked/a", "/tmp/unpacked/App.app/Contents/MacOS/App", "/tmp/unpacked2/b", "/tmp/unpacked"})
    cache.setInfo(recordWithOneLibrary(path), path);
  // A second record for the same path, so the removal has to take both before anyInfoForPath finds
  // none.
  cache.setInfo(recordWithOneLibrary("arm"), "/tmp/unpacked/a", "arm64");
  cache.removeInfoUnder("/tmp/unpacked");
  EXPECT_EQ(cache.anyInfoForPath("/tmp/unpacked/a"), nullptr);
  EXPECT_EQ(cache.anyInfoForPath("/tmp/unpacked/App.app/Contents/MacOS/App"), nullptr);
  EXPECT_EQ(cache.infoForPath("/tmp/unpacked2/b")->path, "/tmp/unpacked2/b");
  // The folder's own path is not under the folder, so its record stays.
  EXPECT_EQ(cache.infoForPath("/tmp/unpacked")->path, "/tmp/unpacked");
}

TEST(FileDatabase, SafeFromSeveralThreads) {
  FileDatabase& cache = FileDatabase::sharedInstance();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread has its own prefix, so no other thread can replace the record it reads back.
        // With i % 7 it rewrites seven paths over and over, mixing inserts and replacements.
        const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i % 7);
        cache.setInfo(recordWithOneLibrary(path), path);
        const ConstFileRecordRef found = cache.infoForPath(path);
        // A failed ASSERT returns from the lambda alone, which ends this thread's loop and not the
        // test.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->path, path);
      }
    });
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace obrelle
