// Install names: "@executable_path" and "@loader_path" turned into paths.
#pragma once

#include <optional>
#include <string>

#include "foundation/Records.h"

namespace obrelle {

// path with prefix replaced by the folder of basePath. A path without the prefix comes
// back unchanged; none when there is no base path, or when nothing follows the prefix.
std::optional<std::string> pathPrefixSubstitution(const std::string& path, const std::string& prefix,
                                                  const std::optional<std::string>& basePath);

// The path an install name stands for. "@executable_path" is replaced by the executable's
// folder, or else "@loader_path" by the loader's. When the needed base is missing, the error
// "... can not be determined" is added to findings and the answer is none.
std::optional<std::string> interpretedDylibPath(std::vector<Finding>& findings, const std::string& installName,
                                                const std::optional<std::string>& loaderPath,
                                                const std::optional<std::string>& exePath);

}  // namespace obrelle
