// What a row of the results stands for: a file, a library that a file lists, or both (in the
// Tree view, a library at the file it leads to), and the walk whose names they are shown by.
// What the row's look, icon, tooltip and filter go by is read from these typed fields; only
// the key-path columns read the row's dictionary.
#pragma once

#include <string>
#include <vector>

#include "analysis/ShownWalk.h"

namespace obrelle {

struct ResultRow {
  const ShownWalk* walk = nullptr;
  const WalkedFile* file = nullptr;
  const WalkedLibrary* library = nullptr;
  // In the Tree view, a file met again: its own findings stand at its first place.
  bool shownAbove = false;

  // The findings that decide the row's look: a file's or a library's own; for a library at
  // its file, the worse of the two, the library's alone where the file is shown above.
  const std::vector<Finding>& lookFindings() const;
  Severity severity() const { return worstSeverity(lookFindings()); }
  // The worst findings' texts as shown, in their order: a library's where it has findings of
  // that severity, else its file's.
  std::vector<std::string> worstFindingTexts() const;
  // The texts a filter's text is looked for in: the library's name and where it was found,
  // else the file's path; as shown.
  std::vector<std::string> filterTexts() const;
};

}  // namespace obrelle
