#include "report/TreeReport.h"

#include <unistd.h>

#include <cstdlib>
#include <set>

#include "analysis/LibraryResolution.h"
#include "foundation/DisplayText.h"
#include "report/TextReport.h"

namespace obrelle::report {

namespace {

// SGR parameters of each severity's colour on a terminal.
const char* colourOf(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "1;31";
    case Severity::Warning:
      return "33";
    default:
      return "2";
  }
}

// A file still to print: a root (no entry) or the library entry that leads to it.
struct Node {
  std::string prefix;  // what stands before the branch of this node's line
  bool last = false;   // the last child of its parent
  std::string key;     // the record's key
  InfoDictionaryRef entry;
};

// The record a library entry leads to: where it was found, else the name itself, which is
// the key of a name that nothing resolved.
std::string keyOfEntry(const InfoDictionary& entry) {
  if (const std::string* resolved = entry.stringForKey(key::kResolvedPath)) return *resolved;
  const std::string* name = entry.stringForKey(key::kPath);
  return name ? *name : std::string();
}

class TreePrinter {
 public:
  TreePrinter(const InfoDictionary& deepInfo, bool colour) : deepInfo_(deepInfo), colour_(colour) {}

  void print(const std::string& root) {
    // Depth first with a stack of its own: a chain of libraries can be thousands deep.
    std::vector<Node> stack{{"", true, root, nullptr}};
    while (!stack.empty()) {
      Node node = std::move(stack.back());
      stack.pop_back();
      printNode(node, stack);
    }
  }

  bool wasShown(const std::string& key) const { return shown_.count(key) != 0; }
  std::string take() { return std::move(out_); }

 private:
  void printNode(const Node& node, std::vector<Node>& stack) {
    const bool isRoot = node.entry == nullptr;
    const InfoDictionaryRef record = deepInfo_.dictionaryForKey(node.key);
    const bool firstPlace = record && shown_.insert(node.key).second;

    std::string label = isRoot ? displayText(node.key) : displayText(keyOfOr(*node.entry));
    if (record && !firstPlace) label += " (shown above)";
    out_ += node.prefix + (isRoot ? "" : node.last ? "└── " : "├── ") + label + "\n";

    std::vector<InfoDictionaryRef> children;
    if (firstPlace)
      if (const InfoArrayRef libraries = record->arrayForKey(key::kLibraries))
        for (const InfoValue& value : *libraries)
          if (InfoDictionaryRef entry = value.dictionary(); entry && entry->stringForKey(key::kPath))
            children.push_back(std::move(entry));

    const std::string childPrefix = node.prefix + (isRoot ? "" : node.last ? "    " : "│   ");
    const std::string attached = childPrefix + (children.empty() ? "  " : "│ ");
    if (!isRoot && firstPlace)
      for (const std::string& note : resolutionNotes(*node.entry)) out_ += attached + displayText(note) + "\n";
    if (!isRoot) appendFindings(*node.entry, attached);
    if (firstPlace) appendFindings(*record, attached);

    for (std::size_t i = children.size(); i-- > 0;)
      stack.push_back({childPrefix, i + 1 == children.size(), keyOfEntry(*children[i]), children[i]});
  }

  static std::string keyOfOr(const InfoDictionary& entry) {
    const std::string* name = entry.stringForKey(key::kPath);
    return name ? *name : std::string();
  }

  void appendFindings(const InfoDictionary& d, const std::string& prefix) {
    for (const Severity severity : kFindingSeverities)
      for (const Finding& finding : findingsOf(d, severity)) {
        const std::string line = findingLine(severity, finding);
        out_ += prefix + (colour_ ? "\x1b[" + std::string(colourOf(severity)) + "m" + line + "\x1b[0m" : line) + "\n";
      }
  }

  const InfoDictionary& deepInfo_;
  const bool colour_;
  std::set<std::string> shown_;
  std::string out_;
};

}  // namespace

std::string treeReport(const InfoDictionary& deepInfo, const std::vector<std::string>& roots, bool colour) {
  TreePrinter printer(deepInfo, colour);
  for (const std::string& root : roots) printer.print(root);
  for (const auto& [key, value] : deepInfo)
    if (value.isDictionary() && !printer.wasShown(key)) printer.print(key);
  std::string out = printer.take();
  return out + countsLine(countFindings(deepInfo));
}

bool colourForOutput(int fileDescriptor) {
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && *noColour != '\0') return false;
  return isatty(fileDescriptor) == 1;
}

}  // namespace obrelle::report
