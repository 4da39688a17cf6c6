// Bundles: folders of resources with an information property list, and loadable plug-ins.
//
// The main bundle is the application's resources folder. It is found from the running
// executable's own location only (<folder of the executable>/../share/obrelle, the same in
// the build tree as after installation), never from the environment or from anything the
// inspected files say, so that no one but whoever installed the application decides which
// code the application loads. The application's plug-ins lie in a folder of their own,
// <folder of the executable>/../lib/obrelle, found the same way.
//
// Two layouts are read:
//   the main bundle        <folder>/Info.plist, its resources directly in <folder>
//   a loadable bundle      <folder>/Contents/Info.plist, naming CFBundleExecutable,
//                          <folder>/Contents/MacOS/<executable> (a shared object),
//                          <folder>/Contents/Resources/...
// The loadable layout is the platform's own, so one bundle folder serves on every system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/InfoValue.h"

namespace obrelle {

class Bundle {
 public:
  // The application's resources folder. Its path is empty when the executable's location
  // cannot be known; such a bundle has no resources and no information.
  static const Bundle& mainBundle();
  // A bundle for the folder at path; none when there is no folder there.
  static std::optional<Bundle> bundleWithPath(const std::string& path);
  // The loadable bundle whose executable holds the code or data at address; none when that
  // file does not sit in a bundle's Contents/MacOS folder.
  static std::optional<Bundle> bundleForAddress(const void* address);

  // The folder of the application's plug-ins; empty when the executable's location cannot
  // be known.
  static const std::string& builtInPlugInsPath();
  // The plug-in "<name>.<type>" in that folder; none when it does not exist.
  static std::optional<std::string> pathForBuiltInPlugIn(std::string_view name, std::string_view type);

  const std::string& bundlePath() const { return path_; }
  // Contents/Resources of a loadable bundle; the folder itself for the main bundle.
  std::string resourcePath() const;
  // The resource "<name>.<type>" (or "<name>" when type is empty), file or folder, among
  // the bundle's resources; none when it does not exist.
  std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;

  // The information property list, read each time it is asked for; none when there is none.
  InfoDictionaryRef infoDictionary() const;
  std::optional<InfoValue> objectForInfoDictionaryKey(std::string_view key) const;

  // Contents/MacOS/<CFBundleExecutable>, when that names one file of that folder (a name
  // with a "/" or a "." or ".." is refused) and the file exists.
  std::optional<std::string> executablePath() const;

  // Loads the bundle's executable into the process, which runs its static initializers
  // (a plug-in enters its classes in the class registry there). True when it is loaded,
  // also when it was already; false when it cannot be, with the reason in error if given.
  bool load(std::string* error = nullptr) const;
  bool isLoaded() const;

 private:
  explicit Bundle(std::string path) : path_(std::move(path)) {}
  bool isLoadable() const;

  std::string path_;
};

}  // namespace obrelle
