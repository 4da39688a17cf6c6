// The archives the window opened: each one unpacked into a private folder of its own, kept
// while the file list holds a program from it, and the names its files are listed and shown
// under ("MyApp-1.2.zip!/MyApp.app/Contents/MacOS/MyApp", analysis/ArchiveNames.h). Window's
// thread only; a walk takes a copy of the names, which keeps their folders while it runs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ArchiveNames.h"
#include "analysis/ArchiveUnpack.h"

namespace obrelle {

class OpenedArchives {
 public:
  // What a walk reads the archives' files by, and the folders it keeps until it ends.
  struct Snapshot {
    ArchiveNames names;
    std::vector<std::shared_ptr<const void>> kept;
  };

  // Keeps archive (its path, as listed) unpacked as unpacked; its files go by names under the
  // archive's path from now on. An archive kept before is replaced: its old folder goes once
  // no walk reads it. Answers the folder that its files are walked in.
  std::string keep(const std::string& archive, std::shared_ptr<UnpackedArchive> unpacked);
  // The folder that a kept archive's files are walked in; none for an archive not kept.
  std::optional<std::string> folderOf(const std::string& archive) const;
  // Lets go of every archive that no path of listed (sorted) is, or is a file of.
  void keepOnlyThoseListed(const std::vector<std::string>& listed);
  bool empty() const { return opened_.empty(); }

  const ArchiveNames& names() const { return names_; }
  Snapshot snapshot() const;

 private:
  struct Opened {
    std::string archive;
    std::string folder;
    // The unpacked folder, removed when the last of the window and the walks lets go, and the
    // records that the file info cache keeps of its files with it.
    std::shared_ptr<const void> unpacked;
  };
  std::vector<Opened>::iterator letGo(std::vector<Opened>::iterator opened);

  std::vector<Opened> opened_;
  ArchiveNames names_;
};

}  // namespace obrelle
