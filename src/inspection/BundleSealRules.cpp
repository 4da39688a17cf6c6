// The rules of a resource seal. Their patterns are POSIX extended regular expressions,
// searched for anywhere in the relative path unless anchored, as the seal's writer means
// them. A seal is input like any other, so they are compiled by RE2, whose compile and match
// take time linear in the pattern and the path and memory within a budget we give it: the C
// library's regcomp takes memory exponential in the pattern for some ("a+++...+"), and
// std::regex's backtracking time exponential in the path.
#include <re2/re2.h>

#include <algorithm>

#include "inspection/BundleSealReading.h"

namespace obrelle::seal {

struct SealRules::Compiled {
  SealRule rule;
  std::unique_ptr<RE2> expression;
};

namespace {

// What one rule may take, and all of a seal's rules together. A real seal's rules are a few
// dozen short patterns, each compiled in a few kilobytes; RE2 keeps what it matches with
// (its compiled program and the automata it builds as it matches) within the budget, and a
// pattern whose program would not fit fails to compile.
constexpr std::int64_t kRuleMemory = std::int64_t{256} << 10;
constexpr std::int64_t kRulesMemory = std::int64_t{64} << 20;
// Before the budget is met, RE2 spells out each counted repetition ("x{1000}") of the
// pattern, in memory that grows with its length: a rule longer than any a seal needs is
// left out unread.
constexpr std::size_t kLongestPattern = 1024;

RE2::Options posixOptions(std::int64_t memory) {
  RE2::Options options;
  options.set_posix_syntax(true);  // POSIX ERE: no Perl classes, no (?...) groups
  options.set_longest_match(true);
  // As regcomp without REG_NEWLINE: ^ and $ only at the ends of the whole path, . matches a
  // newline too.
  options.set_one_line(true);
  options.set_dot_nl(true);
  options.set_encoding(RE2::Options::EncodingLatin1);  // bytes, as paths are
  options.set_log_errors(false);
  options.set_max_mem(memory);
  return options;
}

// Among rules of equal weight, the one that seals least wins: what is not sealed is not
// called added.
int strictness(const SealRule& rule) { return rule.omit ? 2 : rule.nested ? 1 : 0; }

}  // namespace

SealRules::SealRules(const std::vector<SealRule>& rules) {
  std::int64_t memory = kRulesMemory;
  for (const SealRule& rule : rules) {
    auto compiled = std::make_unique<Compiled>();
    compiled->rule = rule;
    // Back-references, which RE2 refuses, would make matching exponential: no seal needs one.
    if (memory >= kRuleMemory && rule.pattern.size() <= kLongestPattern) {
      compiled->expression = std::make_unique<RE2>(rule.pattern, posixOptions(kRuleMemory));
      memory -= kRuleMemory;
    }
    if (!compiled->expression || !compiled->expression->ok()) {
      if (compiled->expression) memory += kRuleMemory;  // freed with it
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
    if (RE2::PartialMatch(path, *compiled->expression)) best = &rule;
  }
  if (!best) return Sealing::Unmatched;
  if (best->omit) return Sealing::Omitted;
  return best->nested ? Sealing::Nested : Sealing::Sealed;
}

}  // namespace obrelle::seal
