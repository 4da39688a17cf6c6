#include "analysis/DependencyTree.h"

#include <map>

#include "foundation/Records.h"

namespace obrelle {

namespace {

class TreeBuilder {
 public:
  explicit TreeBuilder(const InfoDictionary& deepInfo) : deepInfo_(deepInfo) {}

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
      node.record = deepInfo_.dictionaryForKey(node.key);
      if (node.record) {
        const auto [place, first] = firstPlaces_.emplace(node.key, index);
        if (!first) node.firstPlace = place->second;
      }
      const bool opens = node.record && !node.shownAbove();
      const std::size_t depth = node.depth;
      const InfoDictionaryRef record = node.record;
      nodes_.push_back(std::move(node));
      if (opens) pushChildren(*record, index, depth + 1);
    }
  }

  void pushChildren(const InfoDictionary& record, std::size_t parent, std::size_t depth) {
    std::vector<InfoDictionaryRef> children;
    if (const InfoArrayRef libraries = record.arrayForKey(key::kLibraries))
      for (const InfoValue& value : *libraries)
        if (InfoDictionaryRef entry = value.dictionary(); entry && entry->stringForKey(key::kPath))
          children.push_back(std::move(entry));
    // Pushed last first, so that they come off the stack in load order.
    for (std::size_t i = children.size(); i-- > 0;) {
      DependencyNode child;
      child.depth = depth;
      child.parent = parent;
      child.last = i + 1 == children.size();
      child.key = keyOfLibraryEntry(*children[i]);
      child.entry = std::move(children[i]);
      pending_.push_back(std::move(child));
    }
  }

  const InfoDictionary& deepInfo_;
  std::map<std::string, std::size_t> firstPlaces_;
  std::vector<DependencyNode> pending_;
  std::vector<DependencyNode> nodes_;
};

}  // namespace

std::string keyOfLibraryEntry(const InfoDictionary& entry) {
  if (const std::string* resolved = entry.stringForKey(key::kResolvedPath)) return *resolved;
  const std::string* name = entry.stringForKey(key::kPath);
  return name ? *name : std::string();
}

std::vector<DependencyNode> dependencyTree(const InfoDictionary& deepInfo, const std::vector<std::string>& roots) {
  TreeBuilder builder(deepInfo);
  for (const std::string& root : roots) builder.addRoot(root);
  for (const auto& [key, value] : deepInfo)
    if (value.isDictionary() && !builder.wasShown(key)) builder.addRoot(key);
  return builder.take();
}

std::vector<std::string> loadersOf(const InfoDictionary& deepInfo, const std::string& key) {
  std::vector<std::string> loaders;
  forEachRecordAndEntry(deepInfo,
                        [&](const std::string& recordKey, const InfoDictionary&, const InfoDictionary* entry) {
                          if (entry == nullptr || keyOfLibraryEntry(*entry) != key) return;
                          if (loaders.empty() || loaders.back() != recordKey) loaders.push_back(recordKey);
                        });
  return loaders;
}

}  // namespace obrelle
