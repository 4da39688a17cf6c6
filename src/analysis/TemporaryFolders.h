// The private folders that archives are unpacked into, known in one place so that a process
// ended by a signal can remove them all before it goes (report/main.cpp). Each is removed with
// its owner otherwise.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <string>

namespace obrelle {

class TemporaryFolders {
 public:
  TemporaryFolders() = delete;

  // A new folder, readable by its owner only, named prefix and six unique characters under
  // base, and known from the moment it exists. Raises PlatformException("ArchiveRefused")
  // naming base and the reason when it cannot be made.
  static std::string make(const std::string& base, const std::string& prefix);

  // Removes folder with everything in it and forgets it.
  static void remove(const std::string& folder);

  // A file that takes its final name at the end (a report written whole) is as temporary till
  // then: made by mkstemp(pattern) and known from the moment it exists, so that a signal
  // removes it too. Answers the open file, or -1 with errno set.
  static int makeFile(std::string& pattern);
  // Forgets path, which its owner renamed or removed, without touching it.
  static void forget(const std::string& path);

  // Removes every folder still known and holds the lock from then on, so that nothing is
  // made or written into one again: for a process about to end, as this never gives it back.
  static void removeAllBeforeExit();

  // Held around each write into one of the folders, so that none lands after
  // removeAllBeforeExit; many writers hold it at once.
  class Writing {
   public:
    Writing();

   private:
    std::shared_lock<std::shared_mutex> lock_;
  };
};

}  // namespace obrelle
