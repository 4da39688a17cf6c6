#include "report/ProgramsReport.h"

#include "analysis/CanonicalPath.h"
#include "foundation/DisplayText.h"
#include "report/TextReport.h"
#include "report/TreeReport.h"

namespace obrelle::report {

namespace {

// text with every line after the first moved right by indent, to nest a JSON value that
// was laid out at the top; JSON strings hold no raw line breaks.
std::string indented(const std::string& text, const std::string& indent) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

std::string withoutFinalLineBreak(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::string programHeading(const ProgramResult& program) {
  return "program " + (program.paths.empty() ? std::string() : displayText(program.paths.front()));
}

void ProgramsReport::writeTree(const ProgramResult& program, const TextSink& write) const {
  // The walk keys each file by its canonical path; one that is not there is kept under the
  // path itself.
  std::vector<std::string> roots;
  for (const std::string& path : program.paths) roots.push_back(canonicalPathForPath(path).value_or(path));
  write(treeReport(*program.files, roots, colour_));
}

std::string ProgramsReport::add(const ProgramResult& program) {
  std::string text;
  add(program, [&text](std::string_view piece) { text += piece; });
  return text;
}

FindingCounts ProgramsReport::add(const ProgramResult& program, const TextSink& write) {
  const bool first = programs_++ == 0;
  if (rendering_ == Rendering::Json) {
    write(first ? "{\n  \"schemaVersion\": " + std::to_string(kReportSchemaVersion) + ",\n  \"programs\": [\n    "
                : ",\n    ");
    const FindingCounts counts = writeProgramJson(program.paths, *program.files, withBaseline_, "    ", write);
    totals_ += counts;
    return counts;
  }
  if (headed_) write((first ? "" : "\n") + programHeading(program) + "\n");
  FindingCounts counts;
  if (rendering_ == Rendering::Text) {
    counts = writeTextReport(*program.files, write);
  } else {
    counts = findingCountsOf(program.files->files());
    writeTree(program, write);
  }
  totals_ += counts;
  return counts;
}

std::string ProgramsReport::finish() const {
  if (programs_ == 0) return {};
  if (rendering_ == Rendering::Json)
    return "\n  ],\n  \"counts\": " + indented(withoutFinalLineBreak(countsJson(totals_, withBaseline_)), "  ") +
           "\n}\n";
  if (!headed_) return {};
  return "\n" + std::to_string(programs_) + (programs_ == 1 ? " program, " : " programs, ") + countsLine(totals_);
}

std::string programsReport(const std::vector<ProgramResult>& programs, Rendering rendering, bool headed, bool colour) {
  ProgramsReport report(rendering, headed, colour);
  std::string out;
  for (const ProgramResult& program : programs) out += report.add(program);
  return out + report.finish();
}

}  // namespace obrelle::report
