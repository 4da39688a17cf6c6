#include "analysis/ArchiveLinks.h"

#include <algorithm>
#include <deque>
#include <system_error>

namespace obrelle {

namespace fs = std::filesystem;

namespace {

// Whether the path path (under top) names a place inside top, each link on the way followed
// as the system follows it: a ".." climbs from where a link led, and an absolute target is
// outside by its nature, as no archive can know the folder it is unpacked into. A loop of
// links leads nowhere, and so outside nothing.
bool leadsInside(const fs::path& path, const fs::path& top) {
  std::deque<fs::path> pending(path.begin(), path.end());
  fs::path current = top;
  for (int hops = 0; !pending.empty();) {
    const fs::path component = pending.front();
    pending.pop_front();
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (current == top) return false;
      current = current.parent_path();
      continue;
    }
    const fs::path next = current / component;
    std::error_code error;
    if (!fs::is_symlink(next, error)) {
      current = next;
      continue;
    }
    if (++hops > 40) return true;
    const fs::path target = fs::read_symlink(next, error);
    if (error || target.is_absolute()) return false;
    pending.insert(pending.begin(), target.begin(), target.end());
  }
  return true;
}

}  // namespace

std::vector<LinkOutside> removeLinksOutOf(const fs::path& root) {
  std::error_code error;
  const fs::path top = fs::canonical(root, error);
  if (error) return {};
  // Found first, removed after: a link is judged with every other link still in place.
  std::vector<std::pair<fs::path, std::string>> outside;
  for (fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    std::error_code ignored;
    if (!it->is_symlink(ignored)) continue;
    if (!leadsInside(it->path().lexically_relative(top), top))
      outside.emplace_back(it->path(), fs::read_symlink(it->path(), ignored).string());
  }
  std::vector<LinkOutside> removed;
  for (const auto& [link, target] : outside) {
    std::error_code ignored;
    fs::remove(link, ignored);
    removed.push_back({link.lexically_relative(top).string(), target});
  }
  std::sort(removed.begin(), removed.end(), [](const LinkOutside& a, const LinkOutside& b) { return a.link < b.link; });
  return removed;
}

std::string describeLinkOutside(const std::string& archiveName, const LinkOutside& link) {
  return archiveName + "!/" + link.link + " links to " + link.target + ", outside the archive: not followed";
}

}  // namespace obrelle
