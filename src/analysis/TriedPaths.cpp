#include "analysis/TriedPaths.h"

#include <algorithm>

#include "analysis/InstallNames.h"
#include "foundation/PathString.h"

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

// path with each ".." that follows folder, where path begins with it, taken away with the
// last component of folder. Right only for a folder with no link in it: the folder of a
// file's canonical path, which is what the walk puts in place of @loader_path and
// @executable_path.
std::string climbedOutOf(const std::string& folder, const std::string& path) {
  const std::vector<std::string> base = pathComponents(folder);
  const std::vector<std::string> components = pathComponents(path);
  const bool plain = std::none_of(base.begin(), base.end(), [](const std::string& c) { return c == "." || c == ".."; });
  if (!plain || base.empty() || base.size() >= components.size() ||
      !std::equal(base.begin(), base.end(), components.begin()))
    return path;
  std::vector<std::string> kept = base;
  std::size_t next = base.size();
  for (; next < components.size() && components[next] == ".."; ++next)
    if (kept.size() > 1) kept.pop_back();
  kept.insert(kept.end(), components.begin() + static_cast<std::ptrdiff_t>(next), components.end());
  return pathWithComponents(kept);
}

// A path as it is shown: tidied by text, and climbed out of the folders of the loader and of
// the main executable, where they are known.
std::string shownPath(const std::string& path, const std::string& loaderKey, const std::string& mainExecutable) {
  std::string shown = pathTidiedKeepingParents(path);
  for (const std::string* key : {&loaderKey, &mainExecutable})
    if (!key->empty()) shown = climbedOutOf(stringByDeletingLastPathComponent(*key), shown);
  return shown;
}

std::string rpathRuleFor(const std::string& tried, const std::string& name, const WalkedFile* loader,
                         const std::string& loaderKey, const std::string& mainExecutable, const ShownName& shown) {
  if (!loader || !loader->record || !loader->record->rpaths) return {};
  const std::string rest = name.substr(kRpathPrefix.size());
  for (const std::string& listed : *loader->record->rpaths) {
    const std::string rpath = shownBy(shown, listed);
    const std::optional<std::string> folder = expanded(rpath, loaderKey, mainExecutable);
    if (folder && shownPath(*folder + "/" + rest, loaderKey, mainExecutable) == tried) return "rpath " + rpath;
  }
  return {};
}

}  // namespace

std::vector<TriedPath> triedPathsOf(const WalkedLibrary& library, const WalkedFile* loader,
                                    const std::string& loaderKey, const std::string& mainExecutable,
                                    const ShownName& shown) {
  std::vector<TriedPath> paths;
  const std::string name = shownBy(shown, library.installName());
  for (const std::string& walked : library.triedPaths) {
    const std::string text = shownBy(shown, walked);
    // "... and 12 more" is no path.
    if (!text.starts_with("/")) {
      paths.push_back({text, {}});
      continue;
    }
    TriedPath path{shownPath(text, loaderKey, mainExecutable), {}};
    if (name.starts_with(kRpathPrefix))
      path.rule = rpathRuleFor(path.path, name, loader, loaderKey, mainExecutable, shown);
    else if (name.starts_with("@executable_path/"))
      path.rule = "@executable_path";
    else if (name.starts_with("@loader_path/"))
      path.rule = "@loader_path";
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace obrelle
