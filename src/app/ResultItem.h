// One row of the results: a file's record or one of its library entries. An item knows its
// parent, its row under it and its children, so the model finds any index's parent at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/InfoValue.h"

namespace obrelle {

class ResultItem {
 public:
  // The root of a tree: no record, no parent.
  ResultItem() = default;
  ResultItem(std::string key, InfoDictionaryRef record, ResultItem* parent, int row);
  ResultItem(const ResultItem&) = delete;
  ResultItem& operator=(const ResultItem&) = delete;

  // The key a file's record has in the result; empty for a library entry.
  const std::string& key() const { return key_; }
  const InfoDictionaryRef& record() const { return record_; }
  ResultItem* parent() const { return parent_; }
  int row() const { return row_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  ResultItem* child(int row) const { return children_.at(static_cast<std::size_t>(row)).get(); }

  ResultItem& appendChild(std::string key, InfoDictionaryRef record);
  // A child for each entry of the record's "libraries"; each entry must be a record.
  void appendLibraries();

 private:
  std::string key_;
  InfoDictionaryRef record_;
  ResultItem* parent_ = nullptr;
  int row_ = 0;
  std::vector<std::unique_ptr<ResultItem>> children_;
};

}  // namespace obrelle
