// The dependency tree of a walk's result, in the order every view of it shows: each root,
// then each library under the file that loads it, in load order, to any depth. A file is
// opened at its first place only; every later place names it and goes no deeper, so a
// cycle or a library loaded by many files stays finite.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/InfoValue.h"

namespace obrelle {

struct DependencyNode {
  static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

  std::size_t depth = 0;               // 0 for a root
  std::size_t parent = kNoParent;      // the index of the node that loads this one
  bool last = false;                   // the last child of its parent; every root is
  std::string key;                     // the key of the record the node stands for
  InfoDictionaryRef entry;             // the library entry that leads here; none for a root
  InfoDictionaryRef record;            // the record under key; none for a library not found
  std::size_t firstPlace = kNoParent;  // for a record met again, the node that shows it in full

  bool shownAbove() const { return firstPlace != kNoParent; }
};

// The record a library entry leads to: where it was found, else the name itself, which is
// the key of a name that nothing resolved.
std::string keyOfLibraryEntry(const InfoDictionary& entry);

// roots are the keys of the walked files, the main executable first (a root met before is
// named there again); records that no root reaches follow as roots of their own, in the
// order of their keys. A library entry without
// a "path" is left out. The nodes come depth first, each before its children.
std::vector<DependencyNode> dependencyTree(const InfoDictionary& deepInfo, const std::vector<std::string>& roots);

// The keys of the records whose libraries lead to the record under key, in the order of
// their keys, each once.
std::vector<std::string> loadersOf(const InfoDictionary& deepInfo, const std::string& key);

}  // namespace obrelle
