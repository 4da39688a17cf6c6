/*
 * Works on paths as text alone, without asking the file system. pathComponents and
 * pathWithComponents are two halves of a round trip: the two tidying functions split a path,
 * filter the list and join it again, which also collapses runs of "/" and drops a trailing one.
 * The functions that cut or add a last component trim trailing slashes first, but stop at one
 * character so that the root stays "/".
 */
#include "foundation/PathString.h"

namespace obrelle {

std::vector<std::string> pathComponents(std::string_view path) {
  std::vector<std::string> components;
  if (!path.empty() && path.front() == '/') components.emplace_back("/");
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    // Two slashes in a row leave an empty stretch (end == start), which is skipped: "/usr//lib/"
    // gives "/", "usr", "lib".
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string pathWithComponents(const std::vector<std::string>& components) {
  std::string path;
  for (std::size_t i = 0; i < components.size(); ++i) {
    // The root component already is a separator, so none follows it.
    if (i > 0 && !(i == 1 && components[0] == "/")) path += '/';
    path += components[i];
  }
  return path;
}

std::string lastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string stringByDeletingLastPathComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // In "/usr" the only slash is the root itself; cutting before it would turn an absolute path
  // into an empty one.
  if (slash == 0) return "/";
  // The cut may land inside a run of slashes: "a//b" leaves "a/", so the folder is trimmed again.
  std::string_view folder = path.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return std::string(folder);
}

std::string stringByAppendingPathComponent(std::string_view path, std::string_view component) {
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return std::string(component);
  if (component.empty()) return std::string(path);
  std::string joined(path);
  if (joined != "/") joined += '/';
  joined += component;
  return joined;
}

std::string stringByDeletingPathExtension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view name = path.substr(nameStart);
  // The last dot of ".." lies one past nameStart, so the test below would let it be cut to ".".
  if (name == "." || name == "..") return std::string(path);
  const std::size_t dot = path.rfind('.');
  // One comparison covers two cases: a dot in an earlier folder ("/a.b/c": dot 2, nameStart 5) and
  // a name's leading dot ("/.hidden": both 1).
  if (dot == std::string_view::npos || dot <= nameStart) return std::string(path);
  return std::string(path.substr(0, dot));
}

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string pathWithoutRedundantComponents(std::string_view path) {
  if (path.empty()) return {};
  std::vector<std::string> kept;
  for (std::string& component : pathComponents(path)) {
    if (component == ".") continue;
    if (component == "..") {
      if (!kept.empty() && kept.back() == "/") continue;
      // A ".." is kept only when nothing before it can be removed: "../a/../../b" drops "a" and
      // becomes "../../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
    }
    kept.push_back(std::move(component));
  }
  return kept.empty() ? std::string(".") : pathWithComponents(kept);
}

std::string pathTidiedKeepingParents(std::string_view path) {
  if (path.empty()) return {};
  std::vector<std::string> kept;
  for (std::string& component : pathComponents(path))
    if (component != ".") kept.push_back(std::move(component));
  return kept.empty() ? std::string(".") : pathWithComponents(kept);
}

std::string absolutePathInFolder(std::string_view path, std::string_view folder) {
  // An empty path is not absolute, so with a folder given the result is that folder.
  if (isAbsolutePath(path) || folder.empty()) return std::string(path);
  return stringByAppendingPathComponent(folder, path);
}

std::vector<std::string> componentsSeparatedByString(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  // An empty separator would be found at start again and again without advancing, and the loop
  // below would never end.
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  // The rest is added even when empty: "a,b," split at "," gives "a", "b" and "".
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string componentsJoinedByString(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += separator;
    joined += pieces[i];
  }
  return joined;
}

}  // namespace obrelle
