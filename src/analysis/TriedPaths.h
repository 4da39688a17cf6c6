// Where a library that was not found was looked for, as a reader wants to see it: each path
// without doubled or trailing slashes and ".", with the rule or the run path that gave it
// where that can be told from the records. A ".." stays, as the loader may meet a link before
// it, except right after the folder of the loader or of the main executable: those are
// canonical, with no link in them, so "/a/MacOS/../Frameworks" there is "/a/Frameworks".
#pragma once

#include <string>
#include <vector>

#include "analysis/WalkedFile.h"

namespace obrelle {

struct TriedPath {
  std::string path;
  std::string rule;  // "@executable_path", "@loader_path", "rpath @loader_path/../lib", ...; empty when unknown
};

// Where library was looked for, in order, each text as shown. loader is the file that lists
// it, at the shown key loaderKey; mainExecutable, the shown key of the walk's main executable.
// Either may be missing (null, empty): a rule that needs it is then left unknown. A library
// of an @rpath name gets the loader's own run path whose folder a path lies in; those of the
// files that load it are not told apart.
std::vector<TriedPath> triedPathsOf(const WalkedLibrary& library, const WalkedFile* loader,
                                    const std::string& loaderKey, const std::string& mainExecutable,
                                    const ShownName& shown = {});

}  // namespace obrelle
