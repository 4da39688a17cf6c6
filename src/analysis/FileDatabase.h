// The file info cache: each file's record, built once per process and kept by canonical path,
// so no file is inspected twice however many walks and install names reach it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/FileRecord.h"

namespace obrelle {

class FileDatabase {
 public:
  // The single instance: made on first use and never destroyed.
  static FileDatabase& sharedInstance();

  // The cached record for exactly this path, or none. Nobody changes it: a walk keeps its
  // own findings beside it. A universal file has a record for each architecture it was
  // inspected for; "" is the tool's own choice.
  ConstFileRecordRef infoForPath(const std::string& path, const std::string& architecture = {}) const;
  // The cached record of path for any architecture, or none: for what every slice's record
  // holds alike, such as the file's architectures.
  ConstFileRecordRef anyInfoForPath(const std::string& path) const;
  // Stores info under path, replacing an earlier one; none removes the entry.
  void setInfo(ConstFileRecordRef info, const std::string& path, const std::string& architecture = {});
  // Forgets the records kept under path, for every architecture, so that the next walk that reaches the file
  // inspects it again from disk.
  void removeInfoForPath(const std::string& path);
  // Forgets the records of every file under folder: its files are gone for good (an archive's
  // unpacked copy, removed), and a new folder may come to have its name.
  void removeInfoUnder(const std::string& folder);

  FileDatabase(const FileDatabase&) = delete;
  FileDatabase& operator=(const FileDatabase&) = delete;

 private:
  FileDatabase() = default;
  // Destroying the one cache is a programming error.
  [[noreturn]] ~FileDatabase();

  // Locks from creation: there is no reliable signal here for a process's first extra thread.
  mutable std::mutex lock_;
  std::map<std::pair<std::string, std::string>, ConstFileRecordRef> dictionary_;  // (path, architecture)
};

}  // namespace obrelle
