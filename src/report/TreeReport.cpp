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
  TreePrinter(const ShownWalk& result, bool colour) : result_(result), colour_(colour) {}

  void print(const std::vector<DependencyNode>& nodes) {
    // What stands before the lines of each depth's children, for the node last seen there.
    std::vector<std::string> childPrefixes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const DependencyNode& node = nodes[i];
      const bool isRoot = node.entry == nullptr;
      const std::string prefix = node.depth == 0 ? std::string() : childPrefixes[node.depth - 1];
      childPrefixes.resize(node.depth + 1);
      childPrefixes[node.depth] = prefix + (isRoot ? "" : node.last ? "    " : "│   ");

      std::string label = displayText(isRoot ? node.key : result_.shown(node.entry->installName()));
      if (node.shownAbove()) label += " (shown above)";
      out_ += prefix + (isRoot ? "" : node.last ? "└── " : "├── ") + label + "\n";

      const bool hasChildren = i + 1 < nodes.size() && nodes[i + 1].parent == i;
      const std::string attached = childPrefixes[node.depth] + (hasChildren ? "│ " : "  ");
      const bool firstPlace = node.record && !node.shownAbove();
      if (!isRoot && firstPlace)
        for (const std::string& note : resolutionNotes(*node.entry, result_.shownName()))
          out_ += attached + displayText(note) + "\n";
      if (!isRoot) appendFindings(node.entry->findings, attached);
      if (firstPlace) appendFindings(node.record->findings, attached);
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void appendFindings(const std::vector<Finding>& findings, const std::string& prefix) {
    const ListedFindings listed = listedFindings(findings, result_.shownName());
    for (const Finding& finding : listed.counted) {
      const std::string line = findingLine(finding.severity, finding);
      out_ +=
          prefix + (colour_ ? "\x1b[" + std::string(colourOf(finding.severity)) + "m" + line + "\x1b[0m" : line) + "\n";
    }
    // Existing findings in no colour: what the eye looks for is the new ones.
    for (const Finding& finding : listed.inBaseline)
      out_ += prefix + findingLine(finding.severity, finding) + kInBaselineMark + "\n";
  }

  const ShownWalk& result_;
  const bool colour_;
  std::string out_;
};

}  // namespace

std::string treeReport(const ShownWalk& result, const std::vector<std::string>& roots, bool colour) {
  TreePrinter printer(result, colour);
  printer.print(dependencyTree(result, roots));
  std::string out = printer.take();
  return out + countsLine(findingCountsOf(result.files()));
}

bool colourForOutput(int fileDescriptor) {
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && *noColour != '\0') return false;
  return isatty(fileDescriptor) == 1;
}

}  // namespace obrelle::report
