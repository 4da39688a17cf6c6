// Symbolic links of an unpacked archive that lead out of it. An archive is checked as it
// ships: a link to a place outside it (an absolute name, "../.." past its top) leads, on this
// machine, to whatever happens to be there, which is not what the archive holds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace obrelle {

struct LinkOutside {
  std::string link;    // its path inside the archive
  std::string target;  // as the link names it
};

// Removes every symbolic link under root (followed from link to link) whose target is
// outside root, and answers them in path order: a walk of the tree then finds nothing there,
// as the archive holds nothing there.
std::vector<LinkOutside> removeLinksOutOf(const std::filesystem::path& root);

// What the user is told of such a link of the archive shown as archiveName.
std::string describeLinkOutside(const std::string& archiveName, const LinkOutside& link);

}  // namespace obrelle
