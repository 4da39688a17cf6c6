// What a resource seal says, read from its property list, and its rules: internal to
// BundleSeal.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace obrelle::seal {

struct SealedEntry {
  enum class Kind : std::uint8_t { File, Symlink, NestedCode };
  Kind kind = Kind::File;
  bool optional = false;
  std::vector<unsigned char> sha1;    // "hash", or the entry itself when it is data
  std::vector<unsigned char> sha256;  // "hash2"
  std::string symlinkTarget;
  std::vector<unsigned char> cdhash;  // nested code: its code directory hash, when the seal has it
};

// One entry of rules2 (or rules). Weight decides among the rules whose pattern matches.
struct SealRule {
  std::string pattern;
  double weight = 1;
  bool omit = false;
  bool nested = false;
};

// A seal of version 2 lists its files under files2 and its rules under rules2 (and keeps the
// version-1 lists beside them for older systems, which are not read). One of version 1, the
// obsolete form, has files and rules alone: SHA-1 hashes, no links or nested code of their own.
struct ResourceSeal {
  int version = 2;
  std::map<std::string, SealedEntry> files;  // by relative path
  std::vector<std::string> unreadable;       // entries of no kind above, or with a path leaving the root
  std::vector<SealRule> rules;
};

// The seal in bytes (an XML or binary property list); the text names what is wrong when it
// cannot be read as one of either version.
struct ReadSeal {
  std::optional<ResourceSeal> seal;
  std::string problem;
};
ReadSeal readResourceSeal(std::string_view bytes);

// The CFBundleExecutable of a bundle's Info.plist (XML or binary), when it is a file name: one
// path component, so that it cannot lead out of the bundle's MacOS folder.
std::optional<std::string> bundleExecutableName(std::string_view infoPlist);

// Whether a relative path stays under its root: not empty, not absolute, no "." or ".."
// component, no empty one.
bool isContainedPath(std::string_view path);

// What the rules decide for a relative path: no rule matches it, the rule omits it, seals
// it, or expects nested code there.
enum class Sealing : std::uint8_t { Unmatched, Omitted, Sealed, Nested };

// The rules of a seal, compiled once. Patterns that do not compile, or not within the memory
// a rule may take (and all the seal's rules together), are left out and named.
class SealRules {
 public:
  explicit SealRules(const std::vector<SealRule>& rules);
  ~SealRules();
  SealRules(const SealRules&) = delete;
  SealRules& operator=(const SealRules&) = delete;

  // The highest-weighted matching rule decides.
  Sealing sealingOf(const std::string& path) const;
  const std::vector<std::string>& unusable() const { return unusable_; }

 private:
  struct Compiled;
  std::vector<std::unique_ptr<Compiled>> compiled_;
  std::vector<std::string> unusable_;
};

}  // namespace obrelle::seal
