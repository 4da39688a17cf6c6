// Reading a resource seal. Its hashes are data values, which InfoValues leave out, so the
// property list is read here with libplist directly, into the seal's own structures.
#include "inspection/BundleSealReading.h"

#include "inspection/CodeDirectoryHash.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace obrelle::seal {

namespace {

// Freeing the root frees its whole tree, so nodes got from plist_dict_get_item are borrowed and
// last only as long as the holder of their root. unique_ptr does not call this for a null root.
struct PlistFree {
  void operator()(void* node) const { plist_free(node); }
};
using PlistHolder = std::unique_ptr<void, PlistFree>;

constexpr std::size_t kSha1Size = 20;
constexpr std::size_t kSha256Size = 32;

// The bytes of a data node of size bytes; none for another kind or size.
std::optional<std::vector<unsigned char>> dataOf(plist_t node, std::size_t size) {
  if (!node || plist_get_node_type(node) != PLIST_DATA) return std::nullopt;
  std::uint64_t length = 0;
  // The pointer leads into the node itself, so the bytes are copied out before the tree is freed.
  const char* bytes = plist_get_data_ptr(node, &length);
  if (!bytes || length != size) return std::nullopt;
  return std::vector<unsigned char>(bytes, bytes + length);
}

// An absent key comes in as null and counts as false, and so does a value of another kind, such as
// the string "true".
bool isTrue(plist_t node) {
  std::uint8_t flag = 0;
  if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return false;
  plist_get_bool_val(node, &flag);
  return flag != 0;
}

std::optional<std::string> stringOf(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  if (!text) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

// A dictionary entry of files2 (or files): nested code, a symbolic link, or a file by its
// hashes.
std::optional<SealedEntry> entryFromDictionary(plist_t node) {
  SealedEntry entry;
  entry.optional = isTrue(plist_dict_get_item(node, "optional"));
  plist_t cdhash = plist_dict_get_item(node, "cdhash");
  // Asked before the other kinds, so a dictionary that has a hash beside its cdhash is still
  // nested code. With a requirement alone the entry is returned with an empty cdhash.
  if (cdhash || plist_dict_get_item(node, "requirement")) {
    entry.kind = SealedEntry::Kind::NestedCode;
    if (!cdhash) return entry;
    auto bytes = dataOf(cdhash, kCodeDirectoryHashSize);
    // A cdhash of the wrong kind or size fails the entry, which puts its path in unreadable;
    // passing it on with an empty cdhash would make it look like one sealed by requirement alone.
    if (!bytes) return std::nullopt;
    entry.cdhash = std::move(*bytes);
    return entry;
  }
  if (plist_t link = plist_dict_get_item(node, "symlink")) {
    const auto target = stringOf(link);
    if (!target) return std::nullopt;
    entry.kind = SealedEntry::Kind::Symlink;
    entry.symlinkTarget = *target;
    return entry;
  }
  plist_t sha1 = plist_dict_get_item(node, "hash");
  plist_t sha256 = plist_dict_get_item(node, "hash2");
  // A dictionary with "optional" alone, for example, ends here.
  if (!sha1 && !sha256) return std::nullopt;
  if (sha1) {
    auto bytes = dataOf(sha1, kSha1Size);
    if (!bytes) return std::nullopt;
    entry.sha1 = std::move(*bytes);
  }
  // One malformed hash fails the entry even when the other was read, so an entry that comes back
  // holds every hash the seal gave for it.
  if (sha256) {
    auto bytes = dataOf(sha256, kSha256Size);
    if (!bytes) return std::nullopt;
    entry.sha256 = std::move(*bytes);
  }
  return entry;
}

std::optional<SealedEntry> entryFromNode(plist_t node) {
  if (plist_get_node_type(node) == PLIST_DICT) return entryFromDictionary(node);
  auto sha1 = dataOf(node, kSha1Size);  // the short form: the file's SHA-1 alone
  if (!sha1) return std::nullopt;
  SealedEntry entry;
  entry.sha1 = std::move(*sha1);
  return entry;
}

// Calls visit(key, value) for each entry of a dictionary node.
template <typename Visit>
void forEachEntry(plist_t dictionary, Visit visit) {
  plist_dict_iter iterator = nullptr;
  // The iterator is allocated by libplist and released with free below. If none could be made it
  // stays null, and nothing is visited.
  plist_dict_new_iter(dictionary, &iterator);
  if (!iterator) return;
  for (;;) {
    char* key = nullptr;
    plist_t item = nullptr;
    plist_dict_next_item(dictionary, iterator, &key, &item);
    // A null item marks the end of the dictionary. The key is the caller's to free, while the item
    // still belongs to the tree, so a visitor must copy what it keeps.
    if (!item) {
      std::free(key);
      break;
    }
    if (key) visit(std::string(key), item);
    std::free(key);
  }
  std::free(iterator);
}

// Integers and reals both serve as weights: 20 and 20.0 give the same double. Another kind gives
// none, and the caller picks the default.
std::optional<double> numberOf(plist_t node) {
  if (!node) return std::nullopt;
  if (plist_get_node_type(node) == PLIST_UINT) {
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<double>(value);
  }
  if (plist_get_node_type(node) == PLIST_REAL) {
    double value = 0;
    plist_get_real_val(node, &value);
    return value;
  }
  return std::nullopt;
}

// A rule is `true` or a dictionary; anything else (`false` among them) seals nothing.
std::optional<SealRule> ruleFromNode(const std::string& pattern, plist_t node) {
  SealRule rule;
  rule.pattern = pattern;
  // A pattern set to true takes SealRule's defaults: weight 1, neither omitted nor nested.
  if (plist_get_node_type(node) == PLIST_BOOLEAN) return isTrue(node) ? std::optional(rule) : std::nullopt;
  if (plist_get_node_type(node) != PLIST_DICT) return std::nullopt;
  rule.omit = isTrue(plist_dict_get_item(node, "omit"));
  rule.nested = isTrue(plist_dict_get_item(node, "nested"));
  rule.weight = numberOf(plist_dict_get_item(node, "weight")).value_or(1);
  return rule;
}

// files must be a dictionary, while rules may be null, which leaves the rule list empty. The
// version is left for the caller to set.
ResourceSeal sealFromLists(plist_t files, plist_t rules) {
  ResourceSeal seal;
  forEachEntry(files, [&](const std::string& path, plist_t node) {
    // The path is tested before the value is looked at, so a key such as "../x" is listed as
    // unreadable even when its hashes are well formed.
    auto entry = isContainedPath(path) ? entryFromNode(node) : std::nullopt;
    if (entry)
      seal.files.emplace(path, std::move(*entry));
    else
      seal.unreadable.push_back(path);
  });
  if (rules)
    forEachEntry(rules, [&](const std::string& pattern, plist_t node) {
      // A rule that gives nothing is dropped without a trace, unlike a file entry, whose path is
      // kept in unreadable.
      if (auto rule = ruleFromNode(pattern, node)) seal.rules.push_back(std::move(*rule));
    });
  return seal;
}

// The root node of a property list in XML or binary form; none when bytes are neither.
plist_t propertyListOf(std::string_view bytes) {
  // libplist takes a 32-bit length, so a larger input is refused here; the cast below would
  // otherwise cut its size short.
  if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  // Stays null when the parser fails. The caller owns the node returned, and both callers put it
  // straight into a PlistHolder.
  plist_t root = nullptr;
  if (plist_is_binary(bytes.data(), length))
    plist_from_bin(bytes.data(), length, &root);
  else
    plist_from_xml(bytes.data(), length, &root);
  return root;
}

}  // namespace

bool isContainedPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  // The bound is <= so that an empty last component is seen: in "a/" the first turn ends at 1 and
  // sets begin to 2, which equals the size, and the second finds "" and refuses the path. In "a"
  // begin also becomes 2, past the size of 1, and the loop ends.
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    const std::string_view component = path.substr(begin, end - begin);
    if (component.empty() || component == "." || component == "..") return false;
    begin = end + 1;
  }
  // A NUL inside the path would end it early for a function that takes a C string, which would
  // then open another path than the one tested.
  return path.find('\0') == std::string_view::npos;
}

std::optional<std::string> bundleExecutableName(std::string_view infoPlist) {
  const PlistHolder root(propertyListOf(infoPlist));
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  auto name = stringOf(plist_dict_get_item(root.get(), "CFBundleExecutable"));
  // isContainedPath refuses "../Demo" but lets "bin/Demo" through, so the search for a slash is
  // what holds the name to one component.
  if (!name || !isContainedPath(*name) || name->find('/') != std::string::npos) return std::nullopt;
  return name;
}

ReadSeal readResourceSeal(std::string_view bytes) {
  ReadSeal result;
  // Holds the tree until the return. sealFromLists copies strings and bytes out of it, so the seal
  // stays valid afterwards.
  const PlistHolder holder(propertyListOf(bytes));
  plist_t root = holder.get();
  if (!root || plist_get_node_type(root) != PLIST_DICT) {
    result.problem = "not a property list";
    return result;
  }
  // files2 when there is one: the files list beside it is the same seal for older systems.
  const bool current = plist_dict_get_item(root, "files2") != nullptr;
  // Both keys follow from the one choice, so the versions are never mixed: a seal with files2 but
  // no rules2 has no rules, even if it has a "rules" list, and a files2 of the wrong kind is a
  // problem, not a reason to fall back to files.
  const char* filesKey = current ? "files2" : "files";
  const char* rulesKey = current ? "rules2" : "rules";
  plist_t files = plist_dict_get_item(root, filesKey);
  plist_t rules = plist_dict_get_item(root, rulesKey);
  if (!files) {
    result.problem = "no files2 or files dictionary";
  } else if (plist_get_node_type(files) != PLIST_DICT) {
    result.problem = std::string(filesKey) + " is not a dictionary";
  } else if (rules && plist_get_node_type(rules) != PLIST_DICT) {
    result.problem = std::string(rulesKey) + " is not a dictionary";
  } else {
    result.seal = sealFromLists(files, rules);
    result.seal->version = current ? 2 : 1;
  }
  return result;
}

}  // namespace obrelle::seal
