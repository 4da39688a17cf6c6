// The Mach-O files under a folder, for adding a whole folder's contents at once: every file
// whose first bytes are a Mach-O or universal header, found without running the display tool.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace obrelle {

struct FolderScanLimits {
  std::size_t maxDepth = 16;      // folders below the scanned one that are looked into
  std::size_t maxFiles = 20'000;  // Mach-O files found before the scan stops
};

struct FolderScan {
  std::vector<std::string> paths;  // in the order of a walk by name, each folder's files first
  bool stoppedAtCount = false;     // more Mach-O files were there than maxFiles
  bool stoppedAtDepth = false;     // a folder deeper than maxDepth was left out
};

// Whether the file at path begins with a Mach-O header of either width and byte order, or
// with a universal header (told apart from a Java class file, which begins alike). Only
// regular files are opened.
bool isMachOFileAtPath(const std::string& path);

// Every Mach-O file under folder, bundles included, as paths that begin with folder. A
// symbolic link is followed only when it leads to somewhere inside folder, and each file and
// folder is taken once, at the first path met (real entries before links). Files that are
// not Mach-O, and folders that cannot be read, are passed over without a word, and so are
// dSYM companions: folders named "*.dSYM" and debug-information files (filetype MH_DSYM, in a
// thin file or in any slice of a universal one), which nothing loads. Raises
// PlatformException("NSInvalidArgumentException") when there is no folder at folder.
FolderScan machOFilesInFolder(const std::string& folder, const FolderScanLimits& limits = {});

}  // namespace obrelle
