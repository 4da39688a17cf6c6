/*
 * Looks up a finding code's explanation and lays it out for a terminal, filling each indented line
 * with as many words as fit; the word all sends every known code through the same steps.
 */
#include "report/ExplainReport.h"

#include "foundation/FindingExplanations.h"
#include "foundation/Records.h"

namespace obrelle::report {

namespace {

constexpr std::size_t kWidth = 80;
constexpr std::string_view kIndent = "    ";

// Words are never broken: a command longer than a line stands on a line of its own.
std::string wrapped(std::string_view text) {
  std::string out, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    // The 1 stands for the space before the word. With an indent of 4, text of 70 characters and a
    // word of 5 make exactly 80 and fit; a word of 6 starts the next line.
    if (!line.empty() && kIndent.size() + line.size() + 1 + word.size() > kWidth) {
      out += std::string(kIndent) + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  if (!line.empty()) out += std::string(kIndent) + line + "\n";
  return out;
}

std::string oneCode(std::string_view code, std::string_view explanation) {
  return std::string(code) + "\n" + wrapped(explanation);
}

}  // namespace

std::optional<std::string> explainText(std::string_view code) {
  if (code == "all") {
    std::string out;
    // Dereferenced without a check: every code in kAll has to have an explanation.
    for (const char* c : code::kAll) out += (out.empty() ? "" : "\n") + oneCode(c, *explanationOfCode(c));
    return out;
  }
  const auto explanation = explanationOfCode(code);
  if (!explanation) return std::nullopt;
  return oneCode(code, *explanation);
}

}  // namespace obrelle::report
