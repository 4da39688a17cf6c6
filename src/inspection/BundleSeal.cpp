// The seal against the disk. Each sealed path is reached from the root one real folder at a
// time (openat with O_NOFOLLOW), so no symbolic link is ever followed: a link among the
// folders could lead out of the bundle, and the seal's own links are compared by their text.
#include "inspection/BundleSeal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "foundation/PathString.h"
#include "inspection/BundleSealFiles.h"
#include "inspection/BundleSealReading.h"
#include "inspection/CodeSignatureDigest.h"
#include "otool/macho/CodeSignature.h"

namespace obrelle {

namespace {

namespace fs = std::filesystem;
using seal::Descriptor;
using seal::openFolder;
using seal::openRegularFile;
using seal::readWholeFile;
using seal::SealedEntry;

// Seals are kilobytes to a few megabytes; one much larger is not read into memory.
constexpr off_t kLargestSeal = 16 * 1024 * 1024;

std::optional<std::string> readSeal(const std::string& root) {
  const Descriptor folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const Descriptor signature = folder.valid() ? openFolder(folder.get(), "_CodeSignature") : Descriptor();
  return readWholeFile(signature.valid() ? openRegularFile(signature.get(), "CodeResources") : Descriptor(),
                       kLargestSeal);
}

enum class Outcome : std::uint8_t { Matches, Differs, NestedDiffers, Missing };

// The folder that holds path's last component, reached through real folders only.
struct Parent {
  Descriptor folder;
  std::string name;
  Outcome failure = Outcome::Differs;  // when folder is not valid
};

Parent parentOf(int root, const std::string& path) {
  Parent parent;
  parent.folder = Descriptor(dup(root));
  std::size_t begin = 0;
  for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', begin)) {
    const std::string component = path.substr(begin, slash - begin);
    parent.folder = openFolder(parent.folder.get(), component);
    if (!parent.folder.valid()) {
      parent.failure = errno == ENOENT ? Outcome::Missing : Outcome::Differs;
      return parent;
    }
    begin = slash + 1;
  }
  parent.name = path.substr(begin);
  return parent;
}

Outcome compareContents(int folder, const std::string& name, const SealedEntry& entry) {
  const Descriptor file = openRegularFile(folder, name);
  if (!file.valid()) return Outcome::Differs;
  const bool strong = !entry.sha256.empty();
  const auto digest = signature::digestOfStream(strong ? macho::kCsHashSha256 : macho::kCsHashSha1, file.get());
  return digest && *digest == (strong ? entry.sha256 : entry.sha1) ? Outcome::Matches : Outcome::Differs;
}

Outcome compareLink(int folder, const std::string& name, const std::string& target) {
  std::string text(4096, '\0');
  const ssize_t length = readlinkat(folder, name.c_str(), text.data(), text.size());
  if (length < 0 || static_cast<std::size_t>(length) >= text.size()) return Outcome::Differs;
  text.resize(static_cast<std::size_t>(length));
  return text == target ? Outcome::Matches : Outcome::Differs;
}

Outcome compareEntry(int root, const std::string& path, const SealedEntry& entry) {
  const Parent parent = parentOf(root, path);
  if (!parent.folder.valid()) return parent.failure;
  struct stat info {};
  if (fstatat(parent.folder.get(), parent.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Outcome::Missing : Outcome::Differs;
  switch (entry.kind) {
    case SealedEntry::Kind::NestedCode:
      // A seal that names nested code by its requirement alone binds no one signature: the
      // code need only be there. With a code directory hash, the code must be what was sealed.
      if (entry.cdhash.empty()) return Outcome::Matches;
      return seal::nestedCodeMatches(parent.folder.get(), parent.name, entry.cdhash) ? Outcome::Matches
                                                                                     : Outcome::NestedDiffers;
    case SealedEntry::Kind::Symlink:
      return S_ISLNK(info.st_mode) ? compareLink(parent.folder.get(), parent.name, entry.symlinkTarget)
                                   : Outcome::Differs;
    case SealedEntry::Kind::File:
      return S_ISREG(info.st_mode) ? compareContents(parent.folder.get(), parent.name, entry) : Outcome::Differs;
  }
  return Outcome::Differs;
}

void compareSealedFiles(const std::string& root, const seal::ResourceSeal& sealed, BundleSealCheck& check) {
  const Descriptor folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const auto& [path, entry] : sealed.files) {
    const Outcome outcome = folder.valid() ? compareEntry(folder.get(), path, entry) : Outcome::Missing;
    if (outcome == Outcome::Differs) check.differing.push_back(path);
    if (outcome == Outcome::NestedDiffers) check.nestedDiffering.push_back(path);
    if (outcome == Outcome::Missing && !entry.optional) check.missing.push_back(path);
  }
}

// A folder with an extension (X.framework, Y.app, Z.xpc) where a rule expects nested code is
// a bundle of its own: listed as one entry, its contents sealed by its own signature.
bool isNestedBundle(const std::string& path) {
  const std::string name = lastPathComponent(path);
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

// Whether path is something no seal lists: the seal itself, or what the signature covers
// (a framework's Resources/Info.plist, which no rule omits).
bool isNeverSealed(const std::string& path, const BundleSealLayout& layout) {
  return path == "_CodeSignature" || path == "CodeResources" || path == layout.mainExecutable ||
         path == layout.infoPlist;
}

// The files under root that the rules seal and the seal does not list. Folder links are
// listed, not entered, so a cycle of links ends the walk as surely as a tree does.
void findAddedFiles(const BundleSealLayout& layout, const seal::ResourceSeal& sealed, BundleSealCheck& check) {
  const seal::SealRules rules(sealed.rules);
  check.unusableRules = rules.unusable();
  const std::set<std::string> unreadable(sealed.unreadable.begin(), sealed.unreadable.end());
  std::error_code error;
  fs::recursive_directory_iterator it(layout.root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().lexically_relative(layout.root).generic_string();
    std::error_code statusError;  // an entry gone since the listing is a file like any other
    const bool folder = it->symlink_status(statusError).type() == fs::file_type::directory;
    const bool listed = sealed.files.count(path) > 0 || unreadable.count(path) > 0;
    const seal::Sealing sealing = isNeverSealed(path, layout) ? seal::Sealing::Omitted : rules.sealingOf(path);
    if (!folder) {
      if (!listed && (sealing == seal::Sealing::Sealed || sealing == seal::Sealing::Nested))
        check.added.push_back(path);
      continue;
    }
    const bool nestedBundle = sealing == seal::Sealing::Nested && isNestedBundle(path);
    if (nestedBundle && !listed) check.added.push_back(path);
    if (nestedBundle || listed || sealing == seal::Sealing::Omitted) it.disable_recursion_pending();
  }
}

}  // namespace

BundleSealCheck checkBundleSeal(const BundleSealLayout& layout) {
  BundleSealCheck check;
  const std::optional<std::string> bytes = readSeal(layout.root);
  if (!bytes) {
    check.problem = "not readable";
    return check;
  }
  seal::ReadSeal read = seal::readResourceSeal(*bytes);
  if (!read.seal) {
    check.problem = read.problem;
    return check;
  }
  check.read = true;
  check.version = read.seal->version;
  check.unreadable = read.seal->unreadable;
  compareSealedFiles(layout.root, *read.seal, check);
  findAddedFiles(layout, *read.seal, check);
  for (auto* paths : {&check.differing, &check.nestedDiffering, &check.missing, &check.added, &check.unreadable})
    std::sort(paths->begin(), paths->end());
  return check;
}

std::optional<BundleSealLayout> bundleSealLayoutOf(const std::string& executablePath) {
  const std::string name = lastPathComponent(executablePath);
  const std::string folder = stringByDeletingLastPathComponent(executablePath);
  const std::string above = stringByDeletingLastPathComponent(folder);
  if (lastPathComponent(folder) == "MacOS" && lastPathComponent(above) == "Contents")
    return BundleSealLayout{BundleSealLayout::Kind::Application, above, "MacOS/" + name, "Info.plist"};
  const std::string framework = stringByDeletingLastPathComponent(above);
  if (lastPathComponent(above) == "Versions" && lastPathComponent(framework) == name + ".framework")
    return BundleSealLayout{BundleSealLayout::Kind::Framework, folder, name, "Resources/Info.plist"};
  return std::nullopt;
}

}  // namespace obrelle
