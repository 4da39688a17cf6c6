// The names that the files of unpacked archives are shown under: the file unpacked at
// /tmp/obrelle-archive-Xf3k2a/MyApp.app/Contents/MacOS/MyApp, from MyApp-1.2.zip, is
// "MyApp-1.2.zip!/MyApp.app/Contents/MacOS/MyApp" wherever a user reads it. obrelle-report
// and the window name them by this one code.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ArchiveUnpack.h"
#include "analysis/WalkedFile.h"

namespace obrelle {

// The archive at path unpacked (analysis/ArchiveUnpack.h); none when it is no archive.
// Raises PlatformException("ArchiveRefused") with what to do for an archive of a kind that
// cannot be read (a disk image), or with what was met for one refused while it was unpacked.
// cancelled: as ArchiveLimits' (UnpackCancelled).
std::unique_ptr<UnpackedArchive> unpackedArchiveAt(const std::string& path,
                                                   const std::atomic<bool>* cancelled = nullptr);

class ArchiveNames {
 public:
  // The files of archive, unpacked there, go by the name archiveName from now on. Answers the
  // folder as a walk names its files (canonical), which is what is renamed.
  std::string add(const UnpackedArchive& archive, const std::string& archiveName);
  // The files under folder (as add answered it) go by their own names again.
  void remove(const std::string& folder);
  bool empty() const { return names_.empty(); }

  // text with every unpacked folder in it, as a whole path or the start of one, named by its
  // archive ("Name.zip!").
  std::string shownAs(const std::string& text) const;
  // shownAs as a function that keeps the names as they are now; none when there are none,
  // since then every text is shown as it is.
  ShownName shownName() const;

  // The other way: the unpacked file that a shown name ("Name.zip!/inside") stands for; the
  // name itself when it names no file of an archive.
  std::string unpackedPath(const std::string& shown) const;
  // The archive's name that the file shown so is inside of; none for any other.
  std::optional<std::string> archiveOf(const std::string& shown) const;

 private:
  struct Name {
    std::string folder;
    std::string archive;  // the archive's name with its "!"
  };
  // The name whose shown prefix begins shown, a whole component of it.
  const Name* nameOfShown(const std::string& shown) const;
  std::vector<Name> names_;
};

}  // namespace obrelle
