#include "analysis/TriedPaths.h"

#include "analysis/InstallNames.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

constexpr std::string_view kRpathPrefix = "@rpath/";

// A run path with a leading @loader_path or @executable_path in the place it stands for, as
// the walk substitutes it; none when that place is not known.
std::optional<std::string> expanded(const std::string& rpath, const std::string& loaderKey,
                                    const std::string& mainExecutable) {
  auto base = [](const std::string& key) { return key.empty() ? std::nullopt : std::optional<std::string>(key); };
  std::optional<std::string> folder = pathPrefixSubstitution(rpath, "@loader_path", base(loaderKey));
  if (folder) folder = pathPrefixSubstitution(*folder, "@executable_path", base(mainExecutable));
  if (folder && folder->starts_with("@")) return std::nullopt;
  return folder;
}

std::string rpathRuleFor(const std::string& tried, const std::string& name, const InfoDictionary* loader,
                         const std::string& loaderKey, const std::string& mainExecutable) {
  const InfoArrayRef rpaths = loader ? loader->arrayForKey(key::kRpaths) : nullptr;
  if (!rpaths) return {};
  const std::string rest = name.substr(kRpathPrefix.size());
  for (const InfoValue& value : *rpaths) {
    const std::string* rpath = value.string();
    if (rpath == nullptr) continue;
    const std::optional<std::string> folder = expanded(*rpath, loaderKey, mainExecutable);
    if (folder && pathWithoutRedundantComponents(*folder + "/" + rest) == tried) return "rpath " + *rpath;
  }
  return {};
}

}  // namespace

std::vector<TriedPath> triedPathsOf(const InfoDictionary& entry, const InfoDictionary* loader,
                                    const std::string& loaderKey, const std::string& mainExecutable) {
  std::vector<TriedPath> paths;
  const InfoArrayRef tried = entry.arrayForKey(key::kTriedPaths);
  if (!tried) return paths;
  const std::string* listed = entry.stringForKey(key::kPath);
  const std::string name = listed ? *listed : std::string();
  for (const InfoValue& value : *tried) {
    const std::string* text = value.string();
    if (text == nullptr) continue;
    // "... and 12 more" is no path.
    if (!text->starts_with("/")) {
      paths.push_back({*text, {}});
      continue;
    }
    TriedPath path{pathWithoutRedundantComponents(*text), {}};
    if (name.starts_with(kRpathPrefix))
      path.rule = rpathRuleFor(path.path, name, loader, loaderKey, mainExecutable);
    else if (name.starts_with("@executable_path/"))
      path.rule = "@executable_path";
    else if (name.starts_with("@loader_path/"))
      path.rule = "@loader_path";
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace obrelle
