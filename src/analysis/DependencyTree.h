// The dependency tree of a walk's result, in the order every view of it shows: each root,
// then each library under the file that loads it, in load order, to any depth. A file is
// opened at its first place only; every later place names it and goes no deeper, so a
// cycle or a library loaded by many files stays finite.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/ShownWalk.h"

namespace obrelle {

struct DependencyNode {
  static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

  std::size_t depth = 0;                 // 0 for a root
  std::size_t parent = kNoParent;        // the index of the node that loads this one
  bool last = false;                     // the last child of its parent; every root is
  std::string key;                       // the shown key of the file the node stands for
  const WalkedLibrary* entry = nullptr;  // the library that leads here; none for a root
  const WalkedFile* record = nullptr;    // the file under key; none for a name of no file
  std::size_t firstPlace = kNoParent;    // for a file met again, the node that shows it in full

  bool shownAbove() const { return firstPlace != kNoParent; }
};

// roots are the shown keys of the walked files, the main executable first (a root met before
// is named there again); files that no root reaches follow as roots of their own, in the
// order of their keys. The nodes come depth first, each before its children; they point
// into result, which must outlive them.
std::vector<DependencyNode> dependencyTree(const ShownWalk& result, const std::vector<std::string>& roots);

// The shown keys of the files whose libraries lead to the file under key, in the order of
// their keys, each once.
std::vector<std::string> loadersOf(const ShownWalk& result, const std::string& key);

}  // namespace obrelle
