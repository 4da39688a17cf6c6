/*
 * Renames a walk's files to their shown keys once, at construction; lookups afterwards take shown
 * keys.
 */
#include "analysis/ShownWalk.h"

namespace obrelle {

ShownWalk::ShownWalk() = default;

ShownWalk::ShownWalk(WalkResult walked, ShownName shown) : shown_(std::move(shown)) {
  if (!shown_) {
    files_ = std::move(walked);
    return;
  }
  while (!walked.empty()) {
    // A key can be changed only on an extracted node, which also moves the file's record without
    // copying it.
    auto node = walked.extract(walked.begin());
    node.key() = shown_(node.key());
    files_.insert(std::move(node));
  }
}

ShownWalk ShownWalk::withFiles(WalkResult shownFiles) const {
  ShownWalk result;
  result.files_ = std::move(shownFiles);
  result.shown_ = shown_;
  return result;
}

const WalkedFile* ShownWalk::file(const std::string& key) const {
  const auto found = files_.find(key);
  return found == files_.end() ? nullptr : &found->second;
}

}  // namespace obrelle
