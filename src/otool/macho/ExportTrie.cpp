// The export trie: a prefix tree whose nodes each hold an optional terminal (the export whose
// name is the path to the node) and edges labelled with the next piece of the name. The walk
// keeps its own stack, one frame per node on the path, and marks every node it enters, so
// that a trie that loops, shares a node or nests without end is named, never followed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "otool/macho/ByteCursor.h"
#include "otool/macho/SymbolReading.h"

namespace obrelle::macho {

namespace {

// No real name has more nodes on its path than this; the stack stays small whatever the
// trie claims.
constexpr std::size_t kMaxDepth = 1024;

// One node on the path: where its next edge is read, how many edges remain, and how long the
// name was when the node was entered.
struct Frame {
  std::uint64_t node;
  std::uint64_t nextEdge;
  std::uint32_t edgesLeft;
  std::size_t nameLength;
};

class TrieWalk {
 public:
  TrieWalk(ByteView trie, const std::string& place, std::vector<ExportedSymbol>& exports, ProblemLog& problems)
      : trie_(trie),
        place_(place),
        exports_(exports),
        problems_(problems),
        entered_(static_cast<std::size_t>(trie.size()), false),
        nameBudget_(64 * trie.size() + (1u << 20)) {}

  void run();

 private:
  void enter(std::uint64_t node);
  bool readTerminal(ByteView info, std::uint64_t node);
  void fault(std::uint64_t node, const std::string& what) {
    problems_.add(place_ + ": node at offset " + std::to_string(node) + ": " + what);
  }
  std::string checkChild(std::uint64_t child) const;

  ByteView trie_;
  const std::string& place_;
  std::vector<ExportedSymbol>& exports_;
  ProblemLog& problems_;
  std::vector<bool> entered_;
  std::vector<Frame> path_;
  std::string name_;
  std::uint64_t nameBudget_;  // bytes of names still allowed: a trie cannot multiply itself
  bool stopped_ = false;
};

void TrieWalk::run() {
  if (trie_.size() == 0) return;
  enter(0);
  while (!path_.empty() && !stopped_) {
    Frame& frame = path_.back();
    if (frame.edgesLeft == 0) {
      path_.pop_back();
      continue;
    }
    --frame.edgesLeft;
    ByteCursor cursor(trie_, frame.nextEdge);
    const auto label = cursor.cString();
    const auto child = cursor.uleb();
    if (cursor.failed()) {
      fault(frame.node, "its edges: " + cursor.failure());
      frame.edgesLeft = 0;
      continue;
    }
    frame.nextEdge = cursor.offset();
    name_.resize(frame.nameLength);
    if (const std::string what = checkChild(*child); !what.empty()) {
      fault(frame.node, "the edge \"" + std::string(*label) + "\" " + what);
      continue;
    }
    name_.append(*label);
    enter(*child);
  }
}

std::string TrieWalk::checkChild(std::uint64_t child) const {
  if (child >= trie_.size())
    return "leads to offset " + std::to_string(child) + ", outside the trie (" + std::to_string(trie_.size()) +
           " bytes)";
  const bool onPath =
      std::any_of(path_.begin(), path_.end(), [child](const Frame& frame) { return frame.node == child; });
  if (onPath) return "loops back to the node at offset " + std::to_string(child);
  if (entered_[static_cast<std::size_t>(child)])
    return "leads to the node at offset " + std::to_string(child) + ", which another edge reached first";
  if (path_.size() >= kMaxDepth) return "nests deeper than " + std::to_string(kMaxDepth) + " nodes";
  return {};
}

void TrieWalk::enter(std::uint64_t node) {
  entered_[static_cast<std::size_t>(node)] = true;
  ByteCursor cursor(trie_, node);
  const auto terminalSize = cursor.uleb();
  if (!terminalSize) return fault(node, cursor.failure());
  if (*terminalSize > 0) {
    const auto info = trie_.window(cursor.offset(), *terminalSize);
    if (!info)
      return fault(node, "its terminal size " + std::to_string(*terminalSize) + " runs past the end of the trie (" +
                             std::to_string(trie_.size()) + " bytes)");
    if (!readTerminal(*info, node)) return;
  }
  ByteCursor edges(trie_, cursor.offset() + *terminalSize);
  const auto count = edges.byte();
  if (!count) return fault(node, "its edge count: " + edges.failure());
  path_.push_back({node, edges.offset(), *count, name_.size()});
}

// Adds the export the terminal describes; false when the walk must stop.
bool TrieWalk::readTerminal(ByteView info, std::uint64_t node) {
  if (name_.size() > nameBudget_) {
    problems_.add(place_ + ": its names exceed " + std::to_string(64 * trie_.size() + (1u << 20)) +
                  " bytes, far more than a trie of " + std::to_string(trie_.size()) + " bytes holds");
    stopped_ = true;
    return false;
  }
  nameBudget_ -= name_.size();
  ByteCursor cursor(info);
  const auto flags = cursor.uleb();
  ExportedSymbol symbol;
  symbol.name = name_;
  if (flags && (*flags & kExportReexport) != 0) {
    symbol.kind = ExportKind::ReExport;
    const auto ordinal = cursor.uleb();
    const auto importedName = cursor.cString();
    if (ordinal) symbol.reexportOrdinal = static_cast<std::int64_t>(std::min<std::uint64_t>(*ordinal, INT64_MAX));
    if (importedName && *importedName != name_) symbol.importedName = std::string(*importedName);
  } else if (flags) {
    const std::uint64_t kind = *flags & kExportKindMask;
    if (kind == kExportKindThreadLocal) symbol.kind = ExportKind::ThreadLocal;
    if (kind == kExportKindAbsolute) symbol.kind = ExportKind::Absolute;
    if (kind > kExportKindAbsolute) {
      fault(node, "the export " + name_ + " has the unknown kind " + std::to_string(kind));
      return true;
    }
    cursor.uleb();  // the address
    symbol.stubAndResolver = (*flags & kExportStubAndResolver) != 0;
    if (symbol.stubAndResolver) cursor.uleb();
  }
  if (cursor.failed()) {
    fault(node, "the export " + name_ + ": " + cursor.failure());
    return true;
  }
  symbol.weakDefinition = (*flags & kExportWeakDefinition) != 0;
  exports_.push_back(std::move(symbol));
  return true;
}

}  // namespace

namespace {

// A ULEB128 number at at, which moves past it; false when it runs past end or past 64 bits.
inline bool readUleb(const unsigned char*& at, const unsigned char* end, std::uint64_t& value) {
  if (at < end && *at < 0x80) {  // most numbers of a trie take one byte
    value = *at++;
    return true;
  }
  value = 0;
  for (unsigned shift = 0; at < end; shift += 7) {
    const std::uint64_t bits = *at & 0x7f;
    if (shift >= 64 || (shift == 63 && bits > 1)) return false;
    value |= bits << shift;
    if ((*at++ & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

namespace {

// What one node does with the rest of a name: ends it (Found or Absent), leads on through one
// of its edges (Followed: node and rest move on), or cannot be read (Malformed).
enum class Step : std::uint8_t { Found, Absent, Followed, Malformed };

// The loader's own look-up step, run for every import of a walk: straight over the bytes,
// with each read bounds-checked.
Step stepThrough(std::span<const unsigned char> bytes, std::uint64_t& node, std::string_view& rest) {
  const unsigned char* const end = bytes.data() + bytes.size();
  const unsigned char* at = bytes.data() + node;
  std::uint64_t terminalSize = 0;
  if (!readUleb(at, end, terminalSize) || terminalSize > static_cast<std::uint64_t>(end - at)) return Step::Malformed;
  if (rest.empty()) return terminalSize > 0 ? Step::Found : Step::Absent;
  at += terminalSize;
  if (at == end) return Step::Malformed;  // no count of edges
  const unsigned edges = *at++;
  for (unsigned edge = 0; edge < edges; ++edge) {
    // Labels are a few characters: a plain loop finds their end sooner than memchr.
    const unsigned char* nul = at;
    while (nul < end && *nul != 0) ++nul;
    if (nul == end || nul == at) return Step::Malformed;
    const std::string_view label(reinterpret_cast<const char*>(at), static_cast<std::size_t>(nul - at));
    at = nul + 1;
    std::uint64_t child = 0;
    if (!readUleb(at, end, child) || child >= bytes.size()) return Step::Malformed;
    // Edges of a node begin with different characters: the first one settles most of them.
    if (label.front() == rest.front() && rest.starts_with(label)) {
      rest.remove_prefix(label.size());
      node = child;
      return Step::Followed;
    }
  }
  return Step::Absent;
}

TrieLookup lookupOf(Step step) {
  return step == Step::Found ? TrieLookup::Found : step == Step::Absent ? TrieLookup::Absent : TrieLookup::Malformed;
}

}  // namespace

// Every edge followed takes at least one character of the name: at most one step per
// character, so that no trie loops.
TrieLookup lookUpInExportTrie(ByteView trie, std::string_view name) {
  if (trie.size() == 0) return TrieLookup::Absent;
  std::uint64_t node = 0;
  const std::size_t mostSteps = name.size() + 1;
  for (std::size_t steps = 0; steps < mostSteps; ++steps) {
    const Step step = stepThrough(trie.bytes(), node, name);
    if (step != Step::Followed) return lookupOf(step);
  }
  return TrieLookup::Malformed;
}

TrieLookup TrieCursor::lookUp(std::string_view name) {
  if (trie_.size() == 0) return TrieLookup::Absent;
  // The nodes this name shares with the one before stay where they are.
  const std::size_t shared = static_cast<std::size_t>(
      std::mismatch(name.begin(), name.end(), previous_.begin(), previous_.end()).first - name.begin());
  while (!path_.empty() && path_.back().matched > shared) path_.pop_back();
  previous_.assign(name);
  std::uint64_t node = path_.empty() ? 0 : path_.back().node;
  const std::size_t matched = path_.empty() ? 0 : path_.back().matched;
  std::string_view rest = name.substr(matched);
  const std::size_t mostSteps = rest.size() + 1;
  for (std::size_t steps = 0; steps < mostSteps; ++steps) {
    const Step step = stepThrough(trie_.bytes(), node, rest);
    if (step != Step::Followed) return lookupOf(step);
    path_.push_back({node, name.size() - rest.size()});
  }
  return TrieLookup::Malformed;
}

void readExportTrie(ByteView trie, const std::string& place, std::vector<ExportedSymbol>& exports,
                    ProblemLog& problems) {
  TrieWalk(trie, place, exports, problems).run();
}

}  // namespace obrelle::macho
