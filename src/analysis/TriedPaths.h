// Where a library that was not found was looked for, as a reader wants to see it: each path
// without doubled or trailing slashes and ".", with the rule or the run path that gave it
// where that can be told from the records. A ".." stays, as the loader may meet a link before
// it, except right after the folder of the loader or of the main executable: those are
// canonical, with no link in them, so "/a/MacOS/../Frameworks" there is "/a/Frameworks".
#pragma once

#include <string>
#include <vector>

#include "foundation/InfoValue.h"

namespace obrelle {

struct TriedPath {
  std::string path;
  std::string rule;  // "@executable_path", "@loader_path", "rpath @loader_path/../lib", ...; empty when unknown
};

// The entry's "triedPaths", in order. loader is the record that lists the entry, at
// loaderKey; mainExecutable, the key of the walk's main executable. Either may be missing
// (null, empty): a rule that needs it is then left unknown. An entry of an @rpath name gets
// the loader's own run path whose folder a path lies in; those of the files that load it are
// not told apart.
std::vector<TriedPath> triedPathsOf(const InfoDictionary& entry, const InfoDictionary* loader,
                                    const std::string& loaderKey, const std::string& mainExecutable);

}  // namespace obrelle
