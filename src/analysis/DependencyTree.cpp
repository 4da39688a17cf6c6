#include "analysis/DependencyTree.h"

#include <map>

namespace obrelle {

namespace {

class TreeBuilder {
 public:
  explicit TreeBuilder(const ShownWalk& result) : result_(result) {}

  void addRoot(const std::string& key) {
    DependencyNode root;
    root.key = key;
    root.last = true;
    pending_.push_back(std::move(root));
    drain();
  }

  bool wasShown(const std::string& key) const { return firstPlaces_.count(key) != 0; }
  std::vector<DependencyNode> take() { return std::move(nodes_); }

 private:
  // Depth first with a stack of its own: a chain of libraries can be thousands deep.
  void drain() {
    while (!pending_.empty()) {
      DependencyNode node = std::move(pending_.back());
      pending_.pop_back();
      const std::size_t index = nodes_.size();
      node.record = result_.file(node.key);
      if (node.record) {
        const auto [place, first] = firstPlaces_.emplace(node.key, index);
        if (!first) node.firstPlace = place->second;
      }
      const bool opens = node.record && !node.shownAbove();
      const std::size_t depth = node.depth;
      const WalkedFile* record = node.record;
      nodes_.push_back(std::move(node));
      if (opens) pushChildren(*record, index, depth + 1);
    }
  }

  void pushChildren(const WalkedFile& file, std::size_t parent, std::size_t depth) {
    if (!file.libraries) return;
    const std::vector<WalkedLibrary>& children = *file.libraries;
    // Pushed last first, so that they come off the stack in load order.
    for (std::size_t i = children.size(); i-- > 0;) {
      DependencyNode child;
      child.depth = depth;
      child.parent = parent;
      child.last = i + 1 == children.size();
      child.key = result_.keyOf(children[i]);
      child.entry = &children[i];
      pending_.push_back(std::move(child));
    }
  }

  const ShownWalk& result_;
  std::map<std::string, std::size_t> firstPlaces_;
  std::vector<DependencyNode> pending_;
  std::vector<DependencyNode> nodes_;
};

}  // namespace

std::vector<DependencyNode> dependencyTree(const ShownWalk& result, const std::vector<std::string>& roots) {
  TreeBuilder builder(result);
  for (const std::string& root : roots) builder.addRoot(root);
  for (const auto& [key, file] : result.files())
    if (!builder.wasShown(key)) builder.addRoot(key);
  return builder.take();
}

std::vector<std::string> loadersOf(const ShownWalk& result, const std::string& key) {
  std::vector<std::string> loaders;
  for (const auto& [loaderKey, file] : result.files()) {
    if (!file.libraries) continue;
    for (const WalkedLibrary& library : *file.libraries)
      if (result.keyOf(library) == key) {
        loaders.push_back(loaderKey);
        break;
      }
  }
  return loaders;
}

}  // namespace obrelle
