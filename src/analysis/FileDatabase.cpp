#include "analysis/FileDatabase.h"

#include <cstdlib>

namespace obrelle {

FileDatabase& FileDatabase::sharedInstance() {
  static FileDatabase* const instance = new FileDatabase();
  return *instance;
}

FileDatabase::~FileDatabase() { std::abort(); }

ConstInfoDictionaryRef FileDatabase::infoForPath(const std::string& path) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = dictionary_.find(path);
  return found == dictionary_.end() ? nullptr : found->second;
}

void FileDatabase::setInfo(const InfoDictionaryRef& info, const std::string& path) {
  ConstInfoDictionaryRef copy = info ? info->deepCopy() : nullptr;  // outside the lock
  std::lock_guard<std::mutex> guard(lock_);
  if (copy)
    dictionary_.insert_or_assign(path, std::move(copy));
  else
    dictionary_.erase(path);
}

void FileDatabase::removeInfoForPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  dictionary_.erase(path);
}

}  // namespace obrelle
