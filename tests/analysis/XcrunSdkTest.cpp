/*
 * Runs sdkFromXcrun against small shell scripts named xcrun, so that the answer depends on the
 * script and not on the tools of the machine. Each case writes its script into a folder of its
 * own, puts that folder first in PATH and compares the result with the expected path or with
 * nothing. The change to PATH is held by a scope object, because PATH belongs to the whole process
 * and a leftover folder would decide the next case.
 */
#include "analysis/XcrunSdk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support/MachOFixtures.h"

namespace obrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// PATH with folder first, for the life of the scope.
class PathWithFolderFirst {
 public:
  explicit PathWithFolderFirst(const fs::path& folder) {
    const char* old = std::getenv("PATH");
    if (old != nullptr) previous_ = old;
    setenv("PATH", (folder.string() + ":" + previous_.value_or("/usr/bin:/bin")).c_str(), 1);
  }
  // A PATH that was not set is unset again rather than set to an empty string, which is why
  // previous_ is optional.
  ~PathWithFolderFirst() {
    if (previous_)
      setenv("PATH", previous_->c_str(), 1);
    else
      unsetenv("PATH");
  }
  PathWithFolderFirst(const PathWithFolderFirst&) = delete;
  PathWithFolderFirst& operator=(const PathWithFolderFirst&) = delete;

 private:
  std::optional<std::string> previous_;
};

void writeFakeXcrun(const fs::path& folder, const std::string& body) {
  fs::create_directories(folder);
  std::ofstream(folder / "xcrun") << "#!/bin/sh\n" << body << "\n";
  fs::permissions(folder / "xcrun", fs::perms::owner_all);
}

TEST(XcrunSdk, OnlyAnExistingFolderPrintedByAnXcrunThatSucceedsInTime) {
  const auto dir = testing::scratchDirectory("XcrunSdk");
  const fs::path sdk = dir / "MacOSX.sdk";
  fs::create_directories(sdk);
  const struct {
    std::string name;
    std::string body;
    std::optional<std::string> expected;
  } cases[] = {
      {"prints-sdk", "echo '" + sdk.string() + "'", sdk.string()},
      {"no-line-break", "printf '%s' '" + sdk.string() + "'", sdk.string()},
      {"prints-missing", "echo '" + (dir / "gone.sdk").string() + "'", std::nullopt},
      {"prints-relative", "cd '" + dir.string() + "' && echo MacOSX.sdk", std::nullopt},
      {"prints-two-lines", "echo '" + sdk.string() + "'; echo '" + sdk.string() + "'", std::nullopt},
      {"fails", "echo '" + sdk.string() + "'; echo 'xcrun: error: no SDK' >&2; exit 1", std::nullopt},
      {"hangs", "exec sleep 600", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name is also its folder, so no case can find the script of another.
    const fs::path folder = dir / c.name;
    writeFakeXcrun(folder, c.body);
    const PathWithFolderFirst path(folder);
    // The script that hangs would sleep for 600 seconds; the limit of 500 ms is what ends that
    // case, and the other scripts have to finish within it too.
    EXPECT_EQ(sdkFromXcrun(500ms), c.expected);
  }
}

TEST(XcrunSdk, NoneWithoutAnXcrunThatCanStart) {
  const auto dir = testing::scratchDirectory("XcrunSdkAbsent");
  const fs::path notExecutable = dir / "not-executable";
  fs::create_directories(notExecutable);
  // The script would print "/", which exists, so a result here would show that the file was run
  // despite its permissions.
  std::ofstream(notExecutable / "xcrun") << "#!/bin/sh\necho /\n";
  fs::permissions(notExecutable / "xcrun", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path garbage = dir / "garbage";
  fs::create_directories(garbage);
  std::ofstream(garbage / "xcrun") << "not a program";
  fs::permissions(garbage / "xcrun", fs::perms::owner_all);
  {
    // A folder of PATH without an xcrun, and one whose xcrun may not be run.
    const PathWithFolderFirst path(notExecutable);
    // Replaces the whole PATH, so that no other xcrun can answer; the scope object has already
    // saved the earlier value and puts it back.
    setenv("PATH", notExecutable.c_str(), 1);
    EXPECT_EQ(sdkFromXcrun(), std::nullopt);
  }
  {
    const PathWithFolderFirst path(garbage);
    EXPECT_EQ(sdkFromXcrun(), std::nullopt);
  }
}

}  // namespace
}  // namespace obrelle
