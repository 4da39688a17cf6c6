#include "report/TreeReport.h"

#include <unistd.h>

#include <cstdlib>

#include "analysis/DependencyTree.h"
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

class TreePrinter {
 public:
  explicit TreePrinter(bool colour) : colour_(colour) {}

  void print(const std::vector<DependencyNode>& nodes) {
    // What stands before the lines of each depth's children, for the node last seen there.
    std::vector<std::string> childPrefixes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const DependencyNode& node = nodes[i];
      const bool isRoot = node.entry == nullptr;
      const std::string prefix = node.depth == 0 ? std::string() : childPrefixes[node.depth - 1];
      childPrefixes.resize(node.depth + 1);
      childPrefixes[node.depth] = prefix + (isRoot ? "" : node.last ? "    " : "│   ");

      std::string label = displayText(isRoot ? node.key : *node.entry->stringForKey(key::kPath));
      if (node.shownAbove()) label += " (shown above)";
      out_ += prefix + (isRoot ? "" : node.last ? "└── " : "├── ") + label + "\n";

      const bool hasChildren = i + 1 < nodes.size() && nodes[i + 1].parent == i;
      const std::string attached = childPrefixes[node.depth] + (hasChildren ? "│ " : "  ");
      const bool firstPlace = node.record && !node.shownAbove();
      if (!isRoot && firstPlace)
        for (const std::string& note : resolutionNotes(*node.entry)) out_ += attached + displayText(note) + "\n";
      if (!isRoot) appendFindings(*node.entry, attached);
      if (firstPlace) appendFindings(*node.record, attached);
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void appendFindings(const InfoDictionary& d, const std::string& prefix) {
    for (const Severity severity : kFindingSeverities)
      for (const Finding& finding : findingsOf(d, severity)) {
        const std::string line = findingLine(severity, finding);
        out_ += prefix + (colour_ ? "\x1b[" + std::string(colourOf(severity)) + "m" + line + "\x1b[0m" : line) + "\n";
      }
    // Existing findings in no colour: what the eye looks for is the new ones.
    for (const Finding& finding : findingsInBaseline(d))
      out_ += prefix + findingLine(finding.severity, finding) + kInBaselineMark + "\n";
  }

  const bool colour_;
  std::string out_;
};

}  // namespace

std::string treeReport(const InfoDictionary& deepInfo, const std::vector<std::string>& roots, bool colour) {
  TreePrinter printer(colour);
  printer.print(dependencyTree(deepInfo, roots));
  std::string out = printer.take();
  return out + countsLine(countFindings(deepInfo));
}

bool colourForOutput(int fileDescriptor) {
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && *noColour != '\0') return false;
  return isatty(fileDescriptor) == 1;
}

}  // namespace obrelle::report
