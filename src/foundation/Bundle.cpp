#include "foundation/Bundle.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "foundation/FileManager.h"
#include "foundation/PathString.h"
#include "foundation/ProcessInfo.h"

// Set by the build: where the resources lie, relative to the folder of the programs.
#ifndef OBRELLE_RESOURCES_FROM_BINDIR
#define OBRELLE_RESOURCES_FROM_BINDIR "../share/obrelle"
#endif
#ifndef OBRELLE_PLUGINS_FROM_BINDIR
#define OBRELLE_PLUGINS_FROM_BINDIR "../lib/obrelle"
#endif

namespace obrelle {

namespace fs = std::filesystem;

namespace {

std::string normalised(const fs::path& path) {
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string besideTheExecutable(const char* relative) {
  const std::string executable = currentExecutablePath();
  if (executable.empty()) return {};
  return normalised(fs::path(executable).parent_path() / relative);
}

// "<name>.<type>" (or "<name>" when type is empty) in folder, when it exists.
std::optional<std::string> existingItem(const std::string& folder, std::string_view name, std::string_view type) {
  if (folder.empty() || name.empty()) return std::nullopt;
  std::string file(name);
  if (!type.empty()) file.append(".").append(type);
  const std::string path = stringByAppendingPathComponent(folder, file);
  if (!FileManager::defaultManager().fileExistsAtPath(path)) return std::nullopt;
  return path;
}

// The executables loaded so far, by canonical path. Loading is rare and quick; one lock
// keeps two threads from loading the same file twice.
std::mutex& loadLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}
std::set<std::string>& loadedExecutables() {
  static std::set<std::string>* const loaded = new std::set<std::string>;
  return *loaded;
}

std::string canonicalOrSame(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? path : canonical.string();
}

}  // namespace

const Bundle& Bundle::mainBundle() {
  static const Bundle* const main = new Bundle(besideTheExecutable(OBRELLE_RESOURCES_FROM_BINDIR));
  return *main;
}

const std::string& Bundle::builtInPlugInsPath() {
  static const std::string* const path = new std::string(besideTheExecutable(OBRELLE_PLUGINS_FROM_BINDIR));
  return *path;
}

std::optional<std::string> Bundle::pathForBuiltInPlugIn(std::string_view name, std::string_view type) {
  return existingItem(builtInPlugInsPath(), name, type);
}

std::optional<Bundle> Bundle::bundleWithPath(const std::string& path) {
  bool isFolder = false;
  if (path.empty() || !FileManager::defaultManager().fileExistsAtPath(path, &isFolder) || !isFolder) {
    return std::nullopt;
  }
  return Bundle(normalised(path));
}

std::optional<Bundle> Bundle::bundleForAddress(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::nullopt;
  const fs::path executable = fs::path(canonicalOrSame(info.dli_fname));
  const fs::path macos = executable.parent_path();
  const fs::path contents = macos.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
  return bundleWithPath(contents.parent_path().string());
}

bool Bundle::isLoadable() const {
  bool isFolder = false;
  return !path_.empty() &&
         FileManager::defaultManager().fileExistsAtPath(stringByAppendingPathComponent(path_, "Contents"), &isFolder) &&
         isFolder;
}

std::string Bundle::resourcePath() const {
  if (path_.empty()) return {};
  return isLoadable() ? normalised(fs::path(path_) / "Contents" / "Resources") : path_;
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) const {
  return existingItem(resourcePath(), name, type);
}

InfoDictionaryRef Bundle::infoDictionary() const {
  if (path_.empty()) return nullptr;
  const std::string folder = isLoadable() ? stringByAppendingPathComponent(path_, "Contents") : path_;
  return FileManager::defaultManager().infoPlistAtPath(folder);
}

std::optional<InfoValue> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
  const InfoDictionaryRef info = infoDictionary();
  if (!info) return std::nullopt;
  const InfoValue* value = info->objectForKey(key);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::string> Bundle::executablePath() const {
  if (!isLoadable()) return std::nullopt;
  const InfoDictionaryRef info = infoDictionary();
  const std::string* name = info ? info->stringForKey("CFBundleExecutable") : nullptr;
  // One file of Contents/MacOS and nothing else: the property list must not be able to
  // point the loader at code outside the bundle.
  if (!name || name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos) {
    return std::nullopt;
  }
  const std::string path = normalised(fs::path(path_) / "Contents" / "MacOS" / *name);
  bool isFolder = false;
  if (!FileManager::defaultManager().fileExistsAtPath(path, &isFolder) || isFolder) return std::nullopt;
  return path;
}

bool Bundle::isLoaded() const {
  const std::optional<std::string> executable = executablePath();
  if (!executable) return false;
  const std::lock_guard guard(loadLock());
  return loadedExecutables().count(canonicalOrSame(*executable)) != 0;
}

bool Bundle::load(std::string* error) const {
  const std::optional<std::string> executable = executablePath();
  if (!executable) {
    if (error) *error = "no executable in the bundle at " + path_;
    return false;
  }
  const std::string key = canonicalOrSame(*executable);
  const std::lock_guard guard(loadLock());
  if (loadedExecutables().count(key) != 0) return true;
  // An absolute path, so the loader searches nowhere for the file itself. RTLD_NOW makes a
  // plug-in that needs something this process lacks fail here, not when first called.
  // The handle is kept open for the life of the process: the plug-in's classes stay in use.
  if (dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    if (error) {
      const char* reason = dlerror();
      *error = reason ? reason : "cannot load " + key;
    }
    return false;
  }
  loadedExecutables().insert(key);
  return true;
}

}  // namespace obrelle
