// The file info cache: each file's record, built once per process and kept by canonical path,
// so no file is inspected twice however many walks and install names reach it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/InfoValue.h"

namespace obrelle {

using ConstInfoDictionaryRef = std::shared_ptr<const InfoDictionary>;

class FileDatabase {
 public:
  // The single instance: made on first use and never destroyed.
  static FileDatabase& sharedInstance();

  // The cached record for exactly this path, or none. It is the cache's own and is never
  // changed; a caller that wants to add to it makes a deep copy. A universal file has a
  // record for each architecture it was inspected for; "" is the tool's own choice.
  ConstInfoDictionaryRef infoForPath(const std::string& path, const std::string& architecture = {}) const;
  // The cached record of path for any architecture, or none: for what every slice's record
  // holds alike, such as the file's architectures.
  ConstInfoDictionaryRef anyInfoForPath(const std::string& path) const;
  // Stores a deep copy of info under path, replacing an earlier one; none removes the entry.
  // The copy shares nothing with info, so findings added to a walk's records never reach
  // the cache or a later walk.
  void setInfo(const InfoDictionaryRef& info, const std::string& path, const std::string& architecture = {});
  // Forgets the records kept under path, for every architecture, so that the next walk that reaches the file
  // inspects it again from disk.
  void removeInfoForPath(const std::string& path);

  FileDatabase(const FileDatabase&) = delete;
  FileDatabase& operator=(const FileDatabase&) = delete;

 private:
  FileDatabase() = default;
  // Destroying the one cache is a programming error.
  [[noreturn]] ~FileDatabase();

  // Locks from creation: there is no reliable signal here for a process's first extra thread.
  mutable std::mutex lock_;
  std::map<std::pair<std::string, std::string>, ConstInfoDictionaryRef> dictionary_;  // (path, architecture)
};

}  // namespace obrelle
