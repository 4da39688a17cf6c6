// Path operations on plain strings, with the platform's results: a leading "/" is a
// component of its own, runs of "/" separate like one, and a trailing "/" is ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace obrelle {

std::vector<std::string> pathComponents(std::string_view path);
// One "/" between components; a first component "/" makes the result absolute.
std::string pathWithComponents(const std::vector<std::string>& components);
// The text after the last "/", a trailing "/" ignored; "/" for the root.
std::string lastPathComponent(std::string_view path);
std::string stringByDeletingLastPathComponent(std::string_view path);
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
// The path less the text from the last "." of its last component on ("/A/Foo.app" gives
// "/A/Foo"), a trailing "/" ignored. A name that only begins with a dot (".hidden") has no
// extension, so a folder's name never shrinks to nothing; nor do "." and "..".
std::string stringByDeletingPathExtension(std::string_view path);
bool isAbsolutePath(std::string_view path);
// The path by text alone: runs of "/" as one, no trailing "/", no "." components, and each
// ".." with the component before it gone. The root is its own parent, as the kernel resolves
// "/.."; a relative path keeps the ".." it begins with, and is "." when nothing else is left.
// Right only for a path whose links are resolved: ".." after a link leaves the link's target,
// not the folder that holds the link.
std::string pathWithoutRedundantComponents(std::string_view path);
// The path with what is redundant by text alone gone, and only that: runs of "/" as one, no
// trailing "/", no "." components; "." when nothing else is left. Every ".." stays, since
// where it leads depends on the links before it. So a path named by a user keeps its meaning.
std::string pathTidiedKeepingParents(std::string_view path);
// A path named on a command line, as a dropped path would be: as it is when absolute, else
// taken in folder (as typed when folder is empty).
std::string absolutePathInFolder(std::string_view path, std::string_view folder);

// Splits at every occurrence of separator; n separators give n + 1 pieces, empty ones kept.
std::vector<std::string> componentsSeparatedByString(std::string_view text, std::string_view separator);
// Joins with the separator between each two pieces.
std::string componentsJoinedByString(const std::vector<std::string>& pieces, std::string_view separator);

}  // namespace obrelle
