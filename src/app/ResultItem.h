// One row of the results: a file's record or one of its library entries.
#pragma once

#include <string>

#include "app/TreeItem.h"
#include "foundation/InfoValue.h"

namespace obrelle {

class ResultItem : public TreeItem<ResultItem> {
 public:
  // The root of a tree: no record, no parent.
  ResultItem() = default;
  ResultItem(std::string key, InfoDictionaryRef record, ResultItem* parent, int row);

  // The key a file's record has in the result; empty for a library entry.
  const std::string& key() const { return key_; }
  const InfoDictionaryRef& record() const { return record_; }

  // A child for each entry of the record's "libraries"; each entry must be a record.
  void appendLibraries();

 private:
  std::string key_;
  InfoDictionaryRef record_;
};

}  // namespace obrelle
