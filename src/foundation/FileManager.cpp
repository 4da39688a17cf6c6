// The plain file-system questions of the file manager, answered with POSIX calls.
#include "foundation/FileManager.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace obrelle {

namespace {

InfoDate dateFromTimespec(const struct timespec& time) {
  using namespace std::chrono;
  const auto sinceEpoch = seconds(time.tv_sec) + nanoseconds(time.tv_nsec);
  return InfoDate(duration_cast<system_clock::duration>(sinceEpoch));
}

const struct timespec& modificationTime(const struct stat& info) {
#ifdef __APPLE__
  return info.st_mtimespec;
#else
  return info.st_mtim;
#endif
}

// The time the library was made. A Linux birth time only tells when the file was copied onto
// this machine, while archives and copies keep the modification time, so that stands in
// for it here.
const struct timespec& creationTime(const struct stat& info) {
#ifdef __APPLE__
  return info.st_birthtimespec;
#else
  return modificationTime(info);
#endif
}

const char* fileTypeName(mode_t mode) {
  if (S_ISREG(mode)) return "NSFileTypeRegular";
  if (S_ISDIR(mode)) return "NSFileTypeDirectory";
  if (S_ISLNK(mode)) return "NSFileTypeSymbolicLink";
  if (S_ISCHR(mode)) return "NSFileTypeCharacterSpecial";
  if (S_ISBLK(mode)) return "NSFileTypeBlockSpecial";
  if (S_ISSOCK(mode)) return "NSFileTypeSocket";
  // The platform has no name of its own for a FIFO either.
  return "NSFileTypeUnknown";
}

// getpwuid_r and getgrgid_r want a buffer of a size only known by trying: start with the
// suggested size and double it while they ask for more, up to a sane limit.
template <typename Entry, typename Id, typename Lookup>
std::optional<std::string> accountName(Id id, Lookup lookup, int suggestedSizeName) {
  const long suggested = sysconf(suggestedSizeName);
  std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 1024;
  constexpr std::size_t kLargestBuffer = 1 << 20;
  for (; size <= kLargestBuffer; size *= 2) {
    std::vector<char> buffer(size);
    Entry entry{};
    Entry* found = nullptr;
    const int error = lookup(id, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) continue;
    if (error != 0 || found == nullptr) return std::nullopt;
    if constexpr (std::is_same_v<Entry, struct passwd>)
      return std::string(found->pw_name);
    else
      return std::string(found->gr_name);
  }
  return std::nullopt;
}

// The name of each owner and group, looked up once: the user database is read anew on every
// lookup, and the files of one program nearly all have the same owner.
template <typename Entry, typename Id, typename Lookup>
std::optional<std::string> rememberedAccountName(Id id, Lookup lookup, int suggestedSizeName) {
  static std::mutex guard;
  static std::map<Id, std::optional<std::string>> known;
  const std::lock_guard<std::mutex> lock(guard);
  const auto found = known.find(id);
  if (found != known.end()) return found->second;
  return known.emplace(id, accountName<Entry>(id, lookup, suggestedSizeName)).first->second;
}

}  // namespace

FileManager& FileManager::defaultManager() {
  static FileManager manager;
  return manager;
}

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
  if (isDirectory) *isDirectory = false;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(info.st_mode);
  return true;
}

bool FileManager::isExecutableFileAtPath(const std::string& path) const {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FileManager::pathContentOfSymbolicLinkAtPath(const std::string& path) const {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  // The size lstat reports can be 0 (some file systems) or stale; grow until the text fits.
  std::size_t size = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : PATH_MAX;
  for (;;) {
    std::string text(size, '\0');
    const ssize_t length = readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    size *= 2;
  }
}

bool mayBeReadAsFile(const InfoDictionaryRef& attributes) {
  const std::string* fileType = attributes ? attributes->stringForKey("NSFileType") : nullptr;
  return fileType == nullptr || *fileType == "NSFileTypeRegular";
}

bool mayBeReadAsFile(const std::optional<FileAttributes>& attributes) {
  return !attributes || attributes->isRegularFile();
}

bool FileAttributes::isRegularFile() const { return std::string_view(type) == "NSFileTypeRegular"; }

std::optional<FileAttributes> FileManager::attributesOfFileAtPath(const std::string& path, bool traverseLink) const {
  struct stat info {};
  const int status = traverseLink ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
  if (status != 0) return std::nullopt;
  FileAttributes attributes;
  attributes.posixPermissions = info.st_mode & 07777;
  attributes.type = fileTypeName(info.st_mode);
  attributes.size = static_cast<std::uint64_t>(info.st_size);
  attributes.creationDate = dateFromTimespec(creationTime(info));
  attributes.modificationDate = dateFromTimespec(modificationTime(info));
  attributes.referenceCount = info.st_nlink;
  attributes.ownerId = info.st_uid;
  attributes.groupId = info.st_gid;
  attributes.systemNumber = static_cast<std::uint64_t>(info.st_dev);
  attributes.fileNumber = static_cast<std::uint64_t>(info.st_ino);
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
    attributes.deviceIdentifier = static_cast<std::uint64_t>(info.st_rdev);
  attributes.ownerName = rememberedAccountName<struct passwd>(info.st_uid, getpwuid_r, _SC_GETPW_R_SIZE_MAX);
  attributes.groupName = rememberedAccountName<struct group>(info.st_gid, getgrgid_r, _SC_GETGR_R_SIZE_MAX);
  return attributes;
}

InfoDictionaryRef attributesDictionary(const FileAttributes& a) {
  auto attributes = InfoDictionary::make();
  attributes->setObject(InfoValue::unsignedInteger(a.posixPermissions), "NSFilePosixPermissions");
  attributes->setObject(a.type, "NSFileType");
  attributes->setObject(InfoValue::unsignedInteger(a.size), "NSFileSize");
  attributes->setObject(a.creationDate, "NSFileCreationDate");
  attributes->setObject(a.modificationDate, "NSFileModificationDate");
  attributes->setObject(InfoValue::unsignedInteger(a.referenceCount), "NSFileReferenceCount");
  attributes->setObject(InfoValue::unsignedInteger(a.ownerId), "NSFileOwnerAccountID");
  attributes->setObject(InfoValue::unsignedInteger(a.groupId), "NSFileGroupOwnerAccountID");
  attributes->setObject(InfoValue::unsignedInteger(a.systemNumber), "NSFileSystemNumber");
  attributes->setObject(InfoValue::unsignedInteger(a.fileNumber), "NSFileSystemFileNumber");
  if (a.deviceIdentifier)
    attributes->setObject(InfoValue::unsignedInteger(*a.deviceIdentifier), "NSFileDeviceIdentifier");
  if (a.ownerName) attributes->setObject(*a.ownerName, "NSFileOwnerAccountName");
  if (a.groupName) attributes->setObject(*a.groupName, "NSFileGroupOwnerAccountName");
  return attributes;
}

InfoDictionaryRef FileManager::fileAttributesAtPath(const std::string& path, bool traverseLink) const {
  const std::optional<FileAttributes> attributes = attributesOfFileAtPath(path, traverseLink);
  return attributes ? attributesDictionary(*attributes) : nullptr;
}

}  // namespace obrelle
