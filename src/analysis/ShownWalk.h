// A walk's files as a reader sees them: each under the name it is shown by, a file of an
// unpacked archive under the archive's name ("MyApp-1.2.zip!/MyApp.app/Contents/MacOS/MyApp").
// The files' own texts stay as the walk found them; shown() names them at the moment they
// are shown, so nothing is copied for a result without archives.
#pragma once

#include <memory>
#include <string>

#include "analysis/WalkedFile.h"

namespace obrelle {

class ShownWalk {
 public:
  // An empty result.
  ShownWalk();
  // walked's files under their shown keys. No shown names every text as it is.
  explicit ShownWalk(WalkResult walked, ShownName shown = {});

  // Under their shown keys, in order.
  const WalkResult& files() const { return files_; }
  WalkResult& files() { return files_; }
  // A result of these files, already under their shown keys, shown as this one is.
  ShownWalk withFiles(WalkResult shownFiles) const;
  // The file shown under key; null for none.
  const WalkedFile* file(const std::string& key) const;
  // A text of a file (a path, a finding, a name) as it is shown.
  std::string shown(const std::string& text) const { return shownBy(shown_, text); }
  const ShownName& shownName() const { return shown_; }
  // The shown key of the file that library leads to: where it was found, else its name.
  std::string keyOf(const WalkedLibrary& library) const { return shown(library.recordKey()); }

 private:
  WalkResult files_;
  ShownName shown_;
};

using ShownWalkRef = std::shared_ptr<const ShownWalk>;

}  // namespace obrelle
