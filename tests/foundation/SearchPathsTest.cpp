/*
 * Looks up the library folders under several values of HOME and expects the user's folder first,
 * then three fixed ones. HOME belongs to the whole process, so its old state, set or unset, is put
 * back at the end.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "foundation/SearchPaths.h"

namespace obrelle {
namespace {

TEST(SearchPaths, TheUserLibraryComesFromHomeOrElseFromTheAccount) {
  const char* saved = std::getenv("HOME");
  // Copied into a string, because the pointer from getenv may not outlive the setenv calls below.
  const std::optional<std::string> oldHome = saved ? std::optional<std::string>(saved) : std::nullopt;
  const passwd* account = getpwuid(getuid());
  ASSERT_TRUE(account && account->pw_dir && account->pw_dir[0] == '/') << "this account has no absolute home folder";
  // A home of "/" must give "/Library", not "//Library".
  const std::string accountLibrary =
      std::string(account->pw_dir) + (std::string(account->pw_dir) == "/" ? "" : "/") + "Library";

  const struct {
    std::optional<std::string> home;
    std::string userLibrary;
  } cases[] = {
      {"/Users/someone", "/Users/someone/Library"},
      {std::nullopt, accountLibrary},
      {"relative/home", accountLibrary},
      {"", accountLibrary},
  };
  for (const auto& c : cases) {
    if (c.home)
      setenv("HOME", c.home->c_str(), 1);
    else
      unsetenv("HOME");
    EXPECT_EQ(libraryFoldersOfAllDomains(),
              (std::vector<std::string>{c.userLibrary, "/Library", "/Network/Library", "/System/Library"}))
        << (c.home ? *c.home : "(unset)");
  }
  if (oldHome)
    setenv("HOME", oldHome->c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
}  // namespace obrelle
