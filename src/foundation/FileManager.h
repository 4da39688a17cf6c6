// The file manager: what the system asks of the file system, and (in
// FileManager+VornakObjectConvenience.cpp) the path operations built on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/InfoValue.h"

namespace obrelle {

// What the file system says of a file, as fileAttributesAtPath names it under the platform's
// keys: kept typed in each record, where a program of thousands of files would otherwise
// keep thousands of small dictionaries.
struct FileAttributes {
  std::uint64_t posixPermissions = 0;  // "NSFilePosixPermissions"
  const char* type = "";               // "NSFileType": "NSFileTypeRegular", ...
  std::uint64_t size = 0;
  InfoDate creationDate, modificationDate;
  std::uint64_t referenceCount = 0, ownerId = 0, groupId = 0, systemNumber = 0, fileNumber = 0;
  std::optional<std::uint64_t> deviceIdentifier;  // of a character or block device
  std::optional<std::string> ownerName, groupName;

  bool isRegularFile() const;
};

// The attributes under their keys, as fileAttributesAtPath gives them.
InfoDictionaryRef attributesDictionary(const FileAttributes& attributes);

class FileManager {
 public:
  // The shared instance every caller uses.
  static FileManager& defaultManager();

  // ---- Plain file-system questions ----

  // Whether something exists at path, following a final symbolic link; isDirectory, when
  // given, is set to whether it is a folder (false when nothing exists).
  bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
  // Whether the current process may execute the file at path.
  bool isExecutableFileAtPath(const std::string& path) const;
  // The text stored in the symbolic link at exactly path, not itself resolved; none when
  // path is no symbolic link or cannot be read.
  std::optional<std::string> pathContentOfSymbolicLinkAtPath(const std::string& path) const;
  // The attribute dictionary of the file at path ("NSFilePosixPermissions", an unsigned
  // number; "NSFileCreationDate", a date; "NSFileModificationDate", "NSFileSize",
  // "NSFileType", "NSFileOwnerAccountID", "NSFileGroupOwnerAccountID", "NSFileReferenceCount",
  // ...); a final link is followed only when traverseLink is true. None when there is no file.
  InfoDictionaryRef fileAttributesAtPath(const std::string& path, bool traverseLink) const;
  // The same, typed.
  std::optional<FileAttributes> attributesOfFileAtPath(const std::string& path, bool traverseLink) const;

  // ---- VornakObjectConvenience ----

  // The most symbolic links one pathWithoutAnySymbolicLinkComponents call follows, as many
  // as the kernel follows in resolving one path; a path that needs more is taken for a cycle.
  static constexpr int kMaxSymbolicLinksFollowed = 40;
  // The most folders one executablePathForPath call looks into; a bundle layout that needs
  // more leads back into itself.
  static constexpr int kMaxFolderDescent = 16;

  // Removes "." and ".." by text alone. Raises AssertionFailure unless path begins with "/".
  std::optional<std::string> absolutePathWithoutAnyRelativeComponents(const std::optional<std::string>& path) const;
  // Replaces every symbolic link among the path's components by its target, repeatedly,
  // with a bound on the number of links followed (a cycle gives none).
  std::optional<std::string> pathWithoutAnySymbolicLinkComponents(const std::optional<std::string>& path) const;
  // The information property list in folder: "Info.plist", else "Info-macos.plist".
  InfoDictionaryRef infoPlistAtPath(const std::string& folder) const;
  // The file that holds the code for path: links resolved, a bundle folder replaced by its
  // executable. None when nothing usable exists. isExecutable, when given, is always written.
  std::optional<std::string> executablePathForPath(const std::optional<std::string>& path, bool* isExecutable) const;

 private:
  FileManager() = default;
  // pathContentOfSymbolicLinkAtPath, through this thread's SymbolicLinkMemory when one lives.
  std::optional<std::string> linkContentRemembered(const std::string& path) const;
};

// While one lives, pathWithoutAnySymbolicLinkComponents on this thread reads each link among
// the folders of a path (or learns that a folder is none) once: a walk resolves thousands of
// paths in the same few folders. What the file system held when it was first asked is taken
// to hold meanwhile.
class SymbolicLinkMemory {
 public:
  SymbolicLinkMemory();
  ~SymbolicLinkMemory();
  SymbolicLinkMemory(const SymbolicLinkMemory&) = delete;
  SymbolicLinkMemory& operator=(const SymbolicLinkMemory&) = delete;

 private:
  bool outer_;
};

// Whether a file with these attributes (fileAttributesAtPath) may be given to a program that
// reads it: not when it is there and is no regular file, since a FIFO or a device could keep
// the reader waiting. Without attributes it may; the reader then says what is wrong.
bool mayBeReadAsFile(const InfoDictionaryRef& attributes);
bool mayBeReadAsFile(const std::optional<FileAttributes>& attributes);

}  // namespace obrelle
