/*
 * Finds the wheels and npm packages under a folder, then tells which of them a given file belongs
 * to. packageRequirementsUnder first collects the places of their metadata in one walk, then has a
 * RequirementsReader read each, which notes what it cannot read in the same result. The two
 * lookups compare plain path strings, so they rely on roots built from the canonical top folder
 * and on canonical paths from the caller.
 */
#include "analysis/PackageRequirements.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "analysis/FolderScan.h"
#include "foundation/PathString.h"
#include "foundation/RegularFileText.h"

namespace obrelle {

namespace fs = std::filesystem;

namespace {

// Far above any real one; a bigger file is no manifest.
constexpr std::size_t kLargestManifest = std::size_t(4) << 20;
// A RECORD names every file of its wheel, with a hash of each.
constexpr std::size_t kLargestRecord = std::size_t(64) << 20;

// Strictly under: root itself does not count, and a slash must follow it, so /a/bc is not under
// /a/b. "/" needs its own case because it already ends in the slash.
bool isUnder(const std::string& path, const std::string& root) {
  if (root == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

bool isRegularFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error)) && !error;
}

// Where the package files are, by one walk of the real folders.
struct PackageFiles {
  std::map<std::string, std::vector<fs::path>> distInfosByRoot;  // those that hold a WHEEL
  std::vector<fs::path> manifests;
};

// The listing is finished and its iterator closed before any recursion, so depth holds no folders
// open. Sorting makes the order of the results independent of the file system.
void findPackageFiles(const fs::path& folder, std::size_t depth, PackageFiles& found) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end());
  for (const fs::directory_entry& entry : entries) {
    // An error code of its own, so that one bad entry is skipped and the rest are still looked at.
    std::error_code e;
    const fs::file_status status = entry.symlink_status(e);
    if (e) continue;
    const std::string name = entry.path().filename().string();
    if (fs::is_regular_file(status) && name == "package.json") {
      found.manifests.push_back(entry.path());
    } else if (fs::is_directory(status) && name.ends_with(".dist-info")) {
      // The key is the folder that holds the .dist-info, the root its wheel's files lie under. The
      // .dist-info itself is not entered, with or without a WHEEL.
      if (isRegularFile(entry.path() / "WHEEL")) found.distInfosByRoot[folder.string()].push_back(entry.path());
    } else if (fs::is_directory(status) && depth < FolderScanLimits().maxDepth) {
      findPackageFiles(entry.path(), depth + 1, found);
    }
  }
}

// The path in the first field of a RECORD line, a CSV field that may be quoted.
std::string firstField(const std::string& line) {
  if (!line.starts_with('"')) return line.substr(0, line.find(','));
  std::string field;
  // Inside quotes a comma is text and a doubled quote is one quote: "a,""b""",x gives a,"b".
  // Without a closing quote the rest of the line is taken.
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] != '"') {
      field += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == '"') {
      field += '"';
      ++i;
    } else {
      break;
    }
  }
  return field;
}

// The files under root that the RECORD text names, sorted.
std::vector<std::string> recordedFiles(const std::string& text, const std::string& root) {
  std::vector<std::string> files;
  for (const std::string& line : componentsSeparatedByString(text, "\n")) {
    const std::string name = firstField(line);
    if (name.empty()) continue;
    // Names are relative to root and may climb out of it: under /x/lib, ../bin/tool becomes
    // /x/bin/tool, which isUnder then drops. Unnormalized, it would pass as a file of the root.
    std::string path = (fs::path(root) / name).lexically_normal().string();
    if (isUnder(path, root)) files.push_back(std::move(path));
  }
  // wheelOfFile looks paths up by binary search, which needs this order.
  std::sort(files.begin(), files.end());
  return files;
}

class RequirementsReader {
 public:
  explicit RequirementsReader(PackageRequirements& into) : into_(into) {}

  // What the WHEEL of distInfo requires; none when it cannot be read.
  std::optional<std::vector<WheelArchitecture>> wheelArchitecturesOf(const fs::path& distInfo) {
    const std::optional<std::string> text = textOf(distInfo / "WHEEL", kLargestManifest);
    if (!text) return std::nullopt;
    return wheelArchitectures(platformTagsOfWheelFile(*text));
  }

  // The files the RECORD of distInfo names; none (no file of the root) when it cannot be read.
  std::vector<std::string> recordedFilesOf(const fs::path& distInfo, const std::string& root) {
    const std::optional<std::string> text = textOf(distInfo / "RECORD", kLargestRecord);
    return text ? recordedFiles(*text, root) : std::vector<std::string>();
  }

  // A package.json that cannot be read still ends the package above it: its files are not
  // that package's, and none is required of them.
  NpmPackage packageOf(const fs::path& manifest) {
    NpmPackage package{manifest.parent_path().string(), manifest.string(), std::nullopt, {}};
    if (const std::optional<std::string> text = textOf(manifest, kLargestManifest)) {
      NpmManifest read = npmManifestFromText(*text);
      if (read.problem)
        into_.unreadable.push_back(manifest.string() + " is no package.json (" + *read.problem +
                                   "): the architectures of its package are not checked");
      package.name = std::move(read.name);
      package.architectures = std::move(read.architectures);
    }
    return package;
  }

 private:
  std::optional<std::string> textOf(const fs::path& path, std::size_t largest) {
    std::string why;
    std::optional<std::string> text = regularFileText(path.string(), largest, why);
    if (!text)
      into_.unreadable.push_back(path.string() + " cannot be read (" + why +
                                 "): the architectures of its package are not checked");
    return text;
  }

  PackageRequirements& into_;
};

}  // namespace

// Appending may move the elements, so pointers got earlier from wheelOfFile or npmPackageOfFile do
// not survive this call.
void PackageRequirements::add(PackageRequirements other) {
  for (WheelRequirement& wheel : other.wheels) wheels.push_back(std::move(wheel));
  for (NpmPackage& package : other.packages) packages.push_back(std::move(package));
  for (std::string& message : other.unreadable) unreadable.push_back(std::move(message));
}

PackageRequirements packageRequirementsUnder(const std::string& folder, const std::string& wheelFileName) {
  PackageRequirements requirements;
  std::error_code error;
  // The walk follows no link below top, so a canonical top makes every root found under it
  // canonical too.
  const fs::path top = fs::canonical(folder, error);
  if (error || !fs::is_directory(top, error)) return requirements;
  PackageFiles found;
  findPackageFiles(top, 0, found);

  RequirementsReader reader(requirements);
  for (const auto& [root, distInfos] : found.distInfosByRoot) {
    for (const fs::path& distInfo : distInfos) {
      std::optional<std::vector<WheelArchitecture>> architectures = reader.wheelArchitecturesOf(distInfo);
      if (!architectures) continue;
      WheelRequirement wheel{root, std::nullopt, std::move(*architectures)};
      // A lone wheel keeps files unset and owns everything under root. The count includes wheels
      // skipped above for an unreadable WHEEL, so the remaining one still does not claim their
      // files.
      if (distInfos.size() > 1) wheel.files = reader.recordedFilesOf(distInfo, root);
      requirements.wheels.push_back(std::move(wheel));
    }
  }
  // Only a wheel rooted at top itself counts; one nested deeper does not keep the file name's tags
  // from being used.
  const bool topHasWheelFile = std::any_of(requirements.wheels.begin(), requirements.wheels.end(),
                                           [&](const WheelRequirement& wheel) { return wheel.root == top.string(); });
  if (!topHasWheelFile)
    if (const std::vector<std::string> tags = platformTagsOfWheelName(wheelFileName); !tags.empty())
      requirements.wheels.push_back({top.string(), std::nullopt, wheelArchitectures(tags)});

  for (const fs::path& manifest : found.manifests) requirements.packages.push_back(reader.packageOf(manifest));
  return requirements;
}

// Every root that passes isUnder is a prefix of path, so the longest is the innermost. Between
// wheels sharing a root, the first listed wins. The result points into requirements.
const WheelRequirement* wheelOfFile(const PackageRequirements& requirements, const std::string& path) {
  const WheelRequirement* innermost = nullptr;
  for (const WheelRequirement& wheel : requirements.wheels) {
    if (!isUnder(path, wheel.root)) continue;
    if (wheel.files && !std::binary_search(wheel.files->begin(), wheel.files->end(), path)) continue;
    if (!innermost || wheel.root.size() > innermost->root.size()) innermost = &wheel;
  }
  return innermost;
}

// A package that requires nothing is still returned, which keeps an outer package's architectures
// off its files: /p/node_modules/q/x.node belongs to /p/node_modules/q, not to /p.
const NpmPackage* npmPackageOfFile(const PackageRequirements& requirements, const std::string& path) {
  const NpmPackage* innermost = nullptr;
  for (const NpmPackage& package : requirements.packages)
    if (isUnder(path, package.root) && (!innermost || package.root.size() > innermost->root.size()))
      innermost = &package;
  return innermost;
}

}  // namespace obrelle
