#include "analysis/FileDatabase.h"

#include <cstdlib>

namespace obrelle {

FileDatabase& FileDatabase::sharedInstance() {
  static FileDatabase* const instance = new FileDatabase();
  return *instance;
}

FileDatabase::~FileDatabase() { std::abort(); }

ConstFileRecordRef FileDatabase::infoForPath(const std::string& path, const std::string& architecture) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = dictionary_.find({path, architecture});
  return found == dictionary_.end() ? nullptr : found->second;
}

ConstFileRecordRef FileDatabase::anyInfoForPath(const std::string& path) const {
  std::lock_guard<std::mutex> guard(lock_);
  // Every architecture's record of path stands together, from the one under "".
  const auto first = dictionary_.lower_bound({path, std::string()});
  return first == dictionary_.end() || first->first.first != path ? nullptr : first->second;
}

void FileDatabase::setInfo(ConstFileRecordRef info, const std::string& path, const std::string& architecture) {
  std::lock_guard<std::mutex> guard(lock_);
  if (info)
    dictionary_.insert_or_assign({path, architecture}, std::move(info));
  else
    dictionary_.erase({path, architecture});
}

void FileDatabase::removeInfoForPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  // Every architecture's record of path: the keys that begin with it stand together.
  auto first = dictionary_.lower_bound({path, std::string()});
  auto last = first;
  while (last != dictionary_.end() && last->first.first == path) ++last;
  dictionary_.erase(first, last);
}

void FileDatabase::removeInfoUnder(const std::string& folder) {
  const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  std::lock_guard<std::mutex> guard(lock_);
  // The paths under it stand together, after the prefix itself.
  auto first = dictionary_.lower_bound({prefix, std::string()});
  auto last = first;
  while (last != dictionary_.end() && last->first.first.starts_with(prefix)) ++last;
  dictionary_.erase(first, last);
}

}  // namespace obrelle
