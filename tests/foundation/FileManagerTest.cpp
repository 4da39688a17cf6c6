// The file manager's plain questions: existence, executability, link texts, attributes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "foundation/FileManager.h"
#include "foundation/FileTree.h"

namespace obrelle {
namespace {

using testing::makeLink;
using testing::scratchRoot;
using testing::writeFile;

FileManager& manager() { return FileManager::defaultManager(); }

// Goes through objectForKey so that a missing key and a value of another kind are both caught
// before the dereference. Either case records a failure and gives 0, and the calling test carries
// on with its other checks.
std::uint64_t unsignedFor(const InfoDictionary& attributes, const char* key) {
  const InfoValue* value = attributes.objectForKey(key);
  if (!value || !value->number()) {
    ADD_FAILURE() << "no number under " << key;
    return 0;
  }
  return value->number()->asUnsigned();
}

// A missing key, or a value stringForKey does not give as text, becomes "(none)". The comparison
// then fails with readable output instead of dereferencing null.
std::string stringFor(const InfoDictionary& attributes, const char* key) {
  const std::string* text = attributes.stringForKey(key);
  return text ? *text : "(none)";
}

TEST(FileManager, ExistenceExecutabilityAndLinkTexts) {
  const std::string s = scratchRoot("FileManagerQuestions");
  // Both files are empty and differ only in mode, so the executable answer has to come from the
  // permission bits, not from contents.
  writeFile(s + "/tool", "", std::filesystem::perms(0755));
  writeFile(s + "/data", "", std::filesystem::perms(0644));
  std::filesystem::create_directories(s + "/folder");
  makeLink("tool", s + "/tool-link");
  makeLink("folder", s + "/folder-link");
  makeLink("../nowhere/./x", s + "/dangling");

  const struct {
    std::string path;
    bool exists;
    bool isDirectory;
    bool isExecutable;
    std::optional<std::string> linkText;
  } cases[] = {
      {s + "/tool", true, false, true, std::nullopt},
      {s + "/data", true, false, false, std::nullopt},
      {s + "/folder", true, true, false, std::nullopt},  // a searchable folder runs nothing
      {s + "/tool-link", true, false, true, "tool"},
      {s + "/folder-link", true, true, false, "folder"},
      {s + "/dangling", false, false, false, "../nowhere/./x"},  // the text, verbatim
      {s + "/missing", false, false, false, std::nullopt},
      {"", false, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so the check passes only if the call writes
    // the flag. That holds for paths where nothing exists too: for "/missing" it starts true and
    // must come back false.
    bool isDirectory = !c.isDirectory;
    EXPECT_EQ(manager().fileExistsAtPath(c.path, &isDirectory), c.exists) << c.path;
    EXPECT_EQ(isDirectory, c.isDirectory) << c.path;
    EXPECT_EQ(manager().fileExistsAtPath(c.path), c.exists) << c.path;
    // Follows links: "/tool-link" counts as executable because its target has mode 0755, while
    // "/dangling" leads nowhere and does not.
    EXPECT_EQ(manager().isExecutableFileAtPath(c.path), c.isExecutable) << c.path;
    // An empty optional stands for "not a link", whether the path is a plain file, a folder or
    // missing. For a link the text comes back unresolved.
    EXPECT_EQ(manager().pathContentOfSymbolicLinkAtPath(c.path), c.linkText) << c.path;
  }
}

TEST(FileManager, AttributesOfAFileAndOfALinkToIt) {
  const std::string s = scratchRoot("FileManagerAttributes");
  writeFile(s + "/libz.dylib", "twelve bytes", std::filesystem::perms(0644));
  makeLink("libz.dylib", s + "/link");
  // A known modification time, which is also the creation date here (see FileManager.cpp).
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 500000000}};
  // utimensat takes the access time first and the modification time second, so the expected date
  // is 1234567890.5 seconds, from times[1]. The two differ so that mixing them up would show.
  ASSERT_EQ(utimensat(AT_FDCWD, (s + "/libz.dylib").c_str(), times, 0), 0);
  // Built in the system clock's own tick, since the half second must survive for the equality
  // below to hold.
  const InfoDate expectedDate{std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(1234567890) + std::chrono::milliseconds(500))};

  // The path names a regular file, so traversing has nothing to follow and both passes must give
  // the same values.
  for (bool traverseLink : {false, true}) {
    const InfoDictionaryRef file = manager().fileAttributesAtPath(s + "/libz.dylib", traverseLink);
    ASSERT_TRUE(file);
    EXPECT_EQ(unsignedFor(*file, "NSFilePosixPermissions"), 0644u);
    EXPECT_EQ(stringFor(*file, "NSFileType"), "NSFileTypeRegular");
    EXPECT_EQ(unsignedFor(*file, "NSFileSize"), 12u);
    EXPECT_EQ(unsignedFor(*file, "NSFileOwnerAccountID"), getuid());
    EXPECT_EQ(unsignedFor(*file, "NSFileGroupOwnerAccountID"), getgid());
    // Counts hard links. The symbolic link made above does not raise it.
    EXPECT_EQ(unsignedFor(*file, "NSFileReferenceCount"), 1u);
    ASSERT_TRUE(file->objectForKey("NSFileModificationDate"));
    EXPECT_EQ(*file->objectForKey("NSFileModificationDate")->date(), expectedDate);
#ifndef __APPLE__
    ASSERT_TRUE(file->objectForKey("NSFileCreationDate"));
    EXPECT_EQ(*file->objectForKey("NSFileCreationDate")->date(), expectedDate);
#endif
  }

  const InfoDictionaryRef link = manager().fileAttributesAtPath(s + "/link", false);
  ASSERT_TRUE(link);
  EXPECT_EQ(stringFor(*link, "NSFileType"), "NSFileTypeSymbolicLink");
  // A symbolic link's size is the length of its text: 10 for "libz.dylib", against the 12 bytes of
  // the file, so the two cannot be confused.
  EXPECT_EQ(unsignedFor(*link, "NSFileSize"), std::string("libz.dylib").size());
  const InfoDictionaryRef followed = manager().fileAttributesAtPath(s + "/link", true);
  ASSERT_TRUE(followed);
  // Compares contents rather than references. Reached through the link or directly, the file must
  // give equal dictionaries, so no entry may depend on the path that was asked.
  EXPECT_EQ(*followed, *manager().fileAttributesAtPath(s + "/libz.dylib", false));

  EXPECT_EQ(manager().fileAttributesAtPath(s + "/missing", false), nullptr);
  EXPECT_EQ(manager().fileAttributesAtPath(s + "/missing", true), nullptr);
  makeLink("missing", s + "/dangling");
  // The link itself exists and has attributes even though its target does not; only following it
  // gives null.
  EXPECT_TRUE(manager().fileAttributesAtPath(s + "/dangling", false));
  EXPECT_EQ(manager().fileAttributesAtPath(s + "/dangling", true), nullptr);
}

TEST(FileManager, AttributesNameEveryKindOfFileAndKeepTheSpecialBits) {
  const std::string s = scratchRoot("FileManagerKinds");
  // writeFile sets the mode in a separate step after the contents are written and the stream is
  // closed, so neither the umask nor the write can strip bits from 04755.
  writeFile(s + "/setuid", "", std::filesystem::perms(04755));
  std::filesystem::create_directories(s + "/sticky");
  // The folder is created with default permissions that the umask narrows, so the exact mode,
  // sticky bit included, has to be set afterwards.
  std::filesystem::permissions(s + "/sticky", std::filesystem::perms(01777));
  // mkfifo applies the umask, but 0600 has no group or other bits for a usual umask such as 022 to
  // remove.
  ASSERT_EQ(mkfifo((s + "/fifo").c_str(), 0600), 0);

  const struct {
    std::string path;
    const char* type;
    std::uint64_t permissions;
    bool mayBeRead;  // given to a reader, which a FIFO or a device could keep waiting
  } cases[] = {
      {s + "/setuid", "NSFileTypeRegular", 04755, true},
      {s + "/sticky", "NSFileTypeDirectory", 01777, false},
      {s + "/fifo", "NSFileTypeUnknown", 0600, false},
      {"/dev/null", "NSFileTypeCharacterSpecial", 0666, false},
  };
  for (const auto& c : cases) {
    const InfoDictionaryRef attributes = manager().fileAttributesAtPath(c.path, false);
    ASSERT_TRUE(attributes) << c.path;
    EXPECT_EQ(stringFor(*attributes, "NSFileType"), c.type) << c.path;
    // The expected values include the bits above 0777: 04755 and 01777 must come back whole,
    // without the file type mixed in.
    EXPECT_EQ(unsignedFor(*attributes, "NSFilePosixPermissions"), c.permissions) << c.path;
    EXPECT_EQ(mayBeReadAsFile(attributes), c.mayBeRead) << c.path;
  }
  // Nothing there: the reader is left to say so.
  EXPECT_TRUE(mayBeReadAsFile(manager().fileAttributesAtPath(s + "/missing", false)));
  // The superuser has a name wherever there are accounts at all.
  const InfoDictionaryRef devNull = manager().fileAttributesAtPath("/dev/null", false);
  // Stops here on null, since the next line dereferences the result.
  ASSERT_TRUE(devNull);
  EXPECT_EQ(stringFor(*devNull, "NSFileOwnerAccountName"), "root");
}

}  // namespace
}  // namespace obrelle
