// The deep walk: every file that the dropped paths load, found and inspected once.
#include "analysis/FileDatabase.h"
#include "analysis/InstallNames.h"
#include "analysis/Loader.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/PathString.h"
#include "foundation/SearchPaths.h"
#include "inspection/OTool.h"

#include <set>

namespace obrelle {

namespace {

std::string pathExtension(const std::string& component) {
  const auto dot = component.rfind('.');
  return dot == std::string::npos ? std::string() : component.substr(dot + 1);
}

// "Foo.framework/Versions/A/Foo" looked for in the Frameworks folder of every library folder.
std::optional<std::string> searchFrameworks(const std::string& name, bool& isExecutable) {
  const std::vector<std::string> components = pathComponents(name);
  auto framework = components.end();
  for (auto it = components.end(); it != components.begin();) {
    --it;
    if (pathExtension(*it) == "framework") {
      framework = it;
      break;
    }
  }
  if (framework == components.end()) return std::nullopt;
  const std::string frameworkPart = pathWithComponents({framework, components.end()});
  for (const std::string& library : libraryFoldersOfAllDomains()) {
    const std::string candidate =
        stringByAppendingPathComponent(stringByAppendingPathComponent(library, "Frameworks"), frameworkPart);
    if (auto found = Loader::canonicalPathForPath(candidate, &isExecutable)) return found;
  }
  return std::nullopt;
}

// What stands at a name that no resolution found, in words.
std::string notFoundFinding(const std::string& name) {
  bool isDirectory = false;
  const bool exists = isAbsolutePath(name) && FileManager::defaultManager().fileExistsAtPath(name, &isDirectory);
  if (!exists) return "file not at it's intended place " + name;
  return name + (isDirectory ? " is a directory" : " is not a mach-o file");
}

// Fills record for the file at foundPath from the cache, or by inspecting it.
void fillFoundRecord(const InfoDictionaryRef& recordRef, const std::string& foundPath, bool isExecutable) {
  InfoDictionary& record = *recordRef;
  FileDatabase& cache = FileDatabase::sharedInstance();
  if (const ConstInfoDictionaryRef cached = cache.infoForPath(foundPath)) {
    // A copy of its own, so this walk's findings never reach the cache.
    record.takeValuesFromDictionary(*cached->deepCopy());
    return;
  }
  const InfoDictionaryRef attributes = FileManager::defaultManager().fileAttributesAtPath(foundPath, false);
  const std::string* fileType = attributes ? attributes->stringForKey("NSFileType") : nullptr;
  // Only a regular file can be an object file; a display tool given a FIFO or a device
  // could wait on it until its time limit.
  const bool regular = fileType == nullptr || *fileType == "NSFileTypeRegular";

  bool inspected = false;
  try {
    inspected = regular && OTool::sharedLibraryInfoOfObjectFile(foundPath, record);
  } catch (const IncompleteListing& failure) {
    // Not the file's fault, and perhaps not for long (a loaded machine, a network volume):
    // said on the record, and left out of the cache so a later walk tries again.
    record.addObject(failure.what(), "error");
    record.setObject(foundPath, "path");
    return;
  }
  if (inspected) {
    if (attributes)
      record.setObject(attributes, "attributes");
    else
      record.addObject("could not determine file attributes", "error");
    record.setObject(isExecutable, "isExecutable");
  } else {
    record.addObject("is not a mach-o file", "error");
  }
  record.setObject(foundPath, "path");
  cache.setInfo(recordRef, foundPath);
}

}  // namespace

InfoDictionaryRef Loader::deepSharedLibraryInfoOfObjectFiles(const std::vector<std::string>& paths) {
  auto result = InfoDictionary::make();
  std::vector<std::string> workList(paths.rbegin(), paths.rend());
  std::set<std::string, std::less<>> queued(paths.begin(), paths.end());
  InfoDictionary loaders;  // install name -> the keys of the files that list it
  std::optional<std::string> exePath;
  if (!paths.empty()) exePath = paths.front();

  while (!workList.empty()) {
    const std::string name = std::move(workList.back());
    workList.pop_back();
    auto record = InfoDictionary::make();

    bool isExecutable = false;
    std::optional<std::string> found = canonicalPathForPath(name, &isExecutable);
    if (!found) found = searchFrameworks(name, isExecutable);
    if (!found) {
      if (auto interpreted = interpretedDylibPath(*record, name, loaders.objectForKey(name), exePath))
        found = canonicalPathForPath(*interpreted, &isExecutable);
    }

    std::string key;
    if (found) {
      key = *found;
      fillFoundRecord(record, key, isExecutable);
    } else {
      key = name;
      record->addObject(notFoundFinding(name), "error");
      record->setObject(name, "path");
    }

    if (exePath == name) exePath = key;
    result->setObject(record, key);

    if (const InfoArrayRef libraries = record->arrayForKey("libraries")) {
      for (const InfoValue& value : *libraries) {
        const InfoDictionaryRef entry = value.dictionary();
        const std::string* library = entry ? entry->stringForKey("path") : nullptr;
        if (library == nullptr) continue;
        loaders.addObject(key, *library);
        if (queued.insert(*library).second) workList.push_back(*library);
      }
    }
  }
  return result;
}

InfoDictionaryRef Loader::deepSharedLibraryInfoOfObjectFile(const std::string& path) {
  return deepSharedLibraryInfoOfObjectFiles({path});
}

}  // namespace obrelle
