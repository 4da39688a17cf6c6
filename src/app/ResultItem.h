// One row of the results: a file of a walk or one of the libraries it lists.
#pragma once

#include <string>

#include "app/ResultRow.h"
#include "app/TreeItem.h"
#include "foundation/InfoValue.h"

namespace obrelle {

class ResultItem : public TreeItem<ResultItem> {
 public:
  // The root of a tree: nothing shown, no parent.
  ResultItem() = default;
  // A file's row under its shown key, in walk, which outlives it.
  ResultItem(std::string key, const ShownWalk& walk, const WalkedFile& file, ResultItem* parent, int row);
  // A library's row under its file's.
  ResultItem(const ShownWalk& walk, const WalkedLibrary& library, ResultItem* parent, int row);

  // The shown key of a file's row; empty for a library's.
  const std::string& key() const { return key_; }
  const WalkedFile* file() const { return row_.file; }
  const WalkedLibrary* library() const { return row_.library; }
  const ResultRow& resultRow() const { return row_; }
  // The row's dictionary, which the key-path columns read: made when first asked for.
  const InfoDictionary& values() const;

  // A child for each library the file lists.
  void appendLibraries();

 private:
  std::string key_;
  ResultRow row_;
  mutable InfoDictionaryRef values_;
};

}  // namespace obrelle
