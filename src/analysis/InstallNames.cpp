#include "analysis/InstallNames.h"

#include "foundation/PathString.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

const std::string kExecutablePrefix = "@executable_path";
const std::string kLoaderPrefix = "@loader_path";

}  // namespace

std::optional<std::string> pathPrefixSubstitution(const std::string& path, const std::string& prefix,
                                                  const std::optional<std::string>& basePath) {
  if (!path.starts_with(prefix)) return path;
  if (!basePath) return std::nullopt;
  // The prefix and the one character after it (normally "/") go; "@loader_path/" with
  // nothing after it names the folder itself. A bare prefix has no such character and
  // resolves to nothing, like a missing base.
  if (path.size() < prefix.size() + 1) return std::nullopt;
  return stringByAppendingPathComponent(stringByDeletingLastPathComponent(*basePath), path.substr(prefix.size() + 1));
}

std::optional<std::string> interpretedDylibPath(std::vector<Finding>& findings, const std::string& installName,
                                                const std::optional<std::string>& loaderPath,
                                                const std::optional<std::string>& exePath) {
  const auto fromExecutable = pathPrefixSubstitution(installName, kExecutablePrefix, exePath);
  if (!fromExecutable)
    addFinding(findings, Severity::Error, code::kPrefixUndetermined, "@executable_path can not be determined");
  if (installName.starts_with(kExecutablePrefix)) return fromExecutable;
  const auto fromLoader = pathPrefixSubstitution(installName, kLoaderPrefix, loaderPath);
  if (!fromLoader)
    addFinding(findings, Severity::Error, code::kPrefixUndetermined, "@loader_path can not be determined");
  return fromLoader;
}

}  // namespace obrelle
