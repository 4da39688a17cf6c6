// The rules of a resource seal. Their patterns are POSIX extended regular expressions,
// searched for anywhere in the relative path unless anchored, as the seal's writer means
// them. They are matched with the C library's regcomp and regexec rather than std::regex:
// a seal is input like any other, and std::regex's backtracking can take exponential time,
// or recurse once per character, on a pattern made to do so.
#include <regex.h>

#include <algorithm>

#include "inspection/BundleSealReading.h"

namespace obrelle::seal {

struct SealRules::Compiled {
  SealRule rule;
  regex_t expression{};
  bool compiled = false;  // regfree only what regcomp made
  ~Compiled() {
    if (compiled) regfree(&expression);
  }
};

namespace {

// A back-reference ("\1") makes matching exponential even for the C library's matcher;
// no seal needs one.
bool hasBackReference(const std::string& pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    if (pattern[i + 1] >= '1' && pattern[i + 1] <= '9') return true;
    ++i;  // an escaped backslash escapes nothing after it
  }
  return false;
}

// Among rules of equal weight, the one that seals least wins: what is not sealed is not
// called added.
int strictness(const SealRule& rule) { return rule.omit ? 2 : rule.nested ? 1 : 0; }

}  // namespace

SealRules::SealRules(const std::vector<SealRule>& rules) {
  for (const SealRule& rule : rules) {
    auto compiled = std::make_unique<Compiled>();
    compiled->rule = rule;
    compiled->compiled = !hasBackReference(rule.pattern) &&
                         regcomp(&compiled->expression, rule.pattern.c_str(), REG_EXTENDED | REG_NOSUB) == 0;
    if (!compiled->compiled) {
      unusable_.push_back(rule.pattern);
      continue;
    }
    compiled_.push_back(std::move(compiled));
  }
}

SealRules::~SealRules() = default;

Sealing SealRules::sealingOf(const std::string& path) const {
  const SealRule* best = nullptr;
  for (const auto& compiled : compiled_) {
    const SealRule& rule = compiled->rule;
    if (best && (rule.weight < best->weight || (rule.weight == best->weight && strictness(rule) <= strictness(*best))))
      continue;
    if (regexec(&compiled->expression, path.c_str(), 0, nullptr, 0) == 0) best = &rule;
  }
  if (!best) return Sealing::Unmatched;
  if (best->omit) return Sealing::Omitted;
  return best->nested ? Sealing::Nested : Sealing::Sealed;
}

}  // namespace obrelle::seal
