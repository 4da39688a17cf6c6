// Nested code against the code directory hash its seal names. The main executable is found
// as the loader would find it: a framework's Versions/Current/<name>, another bundle's
// Contents/MacOS/<CFBundleExecutable>, or the file itself. Every step opens one real folder
// inside the bundle; the only link taken is a framework's Current, and only to a sibling
// version folder, never out of Versions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "inspection/BundleSealFiles.h"
#include "inspection/BundleSealReading.h"
#include "inspection/CodeDirectoryHash.h"

namespace obrelle::seal {

namespace {

constexpr std::string_view kFrameworkExtension = ".framework";

// An Info.plist is kilobytes; one much larger is no bundle's.
constexpr off_t kLargestInfoPlist = 1024 * 1024;

// The version a framework's Versions/Current names: a link to a sibling ("A"), or a real
// folder. A link with a slash in it could lead anywhere, and is not taken.
Descriptor openCurrentVersion(const Descriptor& versions) {
  std::string target(256, '\0');
  const ssize_t length = readlinkat(versions.get(), "Current", target.data(), target.size());
  if (length < 0) return errno == EINVAL ? openFolder(versions.get(), "Current") : Descriptor();
  if (static_cast<std::size_t>(length) >= target.size()) return Descriptor();
  target.resize(static_cast<std::size_t>(length));
  if (!isContainedPath(target) || target.find('/') != std::string::npos) return Descriptor();
  return openFolder(versions.get(), target);
}

Descriptor openFrameworkExecutable(const Descriptor& framework, const std::string& name) {
  const std::string stem = name.substr(0, name.size() - kFrameworkExtension.size());
  const Descriptor versions = openFolder(framework.get(), "Versions");
  if (!versions.valid()) return openRegularFile(framework.get(), stem);  // a shallow framework
  const Descriptor current = openCurrentVersion(versions);
  return current.valid() ? openRegularFile(current.get(), stem) : Descriptor();
}

// An application, plug-in, XPC service or other bundle: Contents/Info.plist names the
// executable in Contents/MacOS; a shallow bundle has both at its top.
Descriptor openBundleExecutable(const Descriptor& bundle) {
  const Descriptor contents = openFolder(bundle.get(), "Contents");
  const int top = contents.valid() ? contents.get() : bundle.get();
  const auto infoPlist = readWholeFile(openRegularFile(top, "Info.plist"), kLargestInfoPlist);
  const auto executable = infoPlist ? bundleExecutableName(*infoPlist) : std::nullopt;
  if (!executable) return Descriptor();
  if (!contents.valid()) return openRegularFile(bundle.get(), *executable);
  const Descriptor macos = openFolder(contents.get(), "MacOS");
  return macos.valid() ? openRegularFile(macos.get(), *executable) : Descriptor();
}

Descriptor openMainExecutable(int folder, const std::string& name) {
  struct stat info {};
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Descriptor();
  if (S_ISREG(info.st_mode)) return openRegularFile(folder, name);
  const Descriptor bundle = S_ISDIR(info.st_mode) ? openFolder(folder, name) : Descriptor();
  if (!bundle.valid()) return Descriptor();
  return name.ends_with(kFrameworkExtension) ? openFrameworkExecutable(bundle, name) : openBundleExecutable(bundle);
}

}  // namespace

// A universal file names one hash in the seal, of whichever slice its writer took (the
// first, or the host's): any slice whose primary or alternate directory has that hash
// matches, since each directory names the same signature and the seal may name either.
bool nestedCodeMatches(int folder, const std::string& name, const std::vector<unsigned char>& cdhash) {
  const Descriptor executable = openMainExecutable(folder, name);
  if (!executable.valid()) return false;
  const auto hashes = codeDirectoryHashesOfFile(executable.get());
  return std::find(hashes.begin(), hashes.end(), cdhash) != hashes.end();
}

}  // namespace obrelle::seal
