// The report of several programs, each walked on its own, written as each walk ends: the
// text, the tree or the JSON.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/ShownWalk.h"
#include "foundation/Records.h"
#include "report/TextReport.h"

namespace obrelle::report {

// One program's walk: the paths walked together, as absolute paths, the first the main
// executable, and the files of its walk as they are shown.
struct ProgramResult {
  std::vector<std::string> paths;
  const ShownWalk* files = nullptr;
};

enum class Rendering { Text, Tree, Json };

// The version of the JSON report's shape, raised whenever a reader has to change.
inline constexpr int kReportSchemaVersion = 2;

// "program /a/app": the first line of each program's section when several are reported.
std::string programHeading(const ProgramResult& program);

// The report, one program's section at a time, so that a run over thousands of files holds one
// program's result at once. In the text and the tree, when headed (more than one program was
// asked for), each section begins with its heading and ends with its counts line, an empty line
// sets the sections apart, and a last line gives the totals ("2 programs, 5 files, ..."); not
// headed, a single program's section is what textReport or treeReport gives. The JSON has one
// shape whatever the number of programs (docs/report-schema.json):
// {"schemaVersion", "programs": [{"mainExecutable", "paths", "files", "counts"}], "counts"}.
class ProgramsReport {
 public:
  ProgramsReport(Rendering rendering, bool headed, bool colour = false)
      : rendering_(rendering), headed_(headed), colour_(colour) {}

  // The section of one more program, written piece by piece; answers its counts. The text of
  // a program given file by file is made one file at a time.
  FindingCounts add(const ProgramResult& program, const TextSink& write);
  // The same, as one text.
  std::string add(const ProgramResult& program);
  // What follows the last section: the totals, or the end of the JSON; nothing when no program
  // was added.
  std::string finish() const;

  // A baseline was read: the JSON's counts say how many findings it held.
  void countBaseline() { withBaseline_ = true; }

  // Over every program added; a file met by several programs counts in each.
  const FindingCounts& totals() const { return totals_; }

 private:
  void writeTree(const ProgramResult& program, const TextSink& write) const;

  Rendering rendering_;
  bool headed_;
  bool colour_;
  bool withBaseline_ = false;
  std::size_t programs_ = 0;
  FindingCounts totals_;
};

// The whole report of some programs at once, as the sections above joined.
std::string programsReport(const std::vector<ProgramResult>& programs, Rendering rendering, bool headed,
                           bool colour = false);

// A counts object of the JSON report, as dump(2) lays it out at the top (JsonReport.cpp).
// With withBaseline (--baseline), each counts object has "baseline" too.
std::string countsJson(const FindingCounts& counts, bool withBaseline = false);
// One program's object of the JSON report, laid out as dump(2) would nest it, each file's
// dictionary made as it is written, every line after the first led by indent (no line break
// at its end). Answers the program's counts.
FindingCounts writeProgramJson(const std::vector<std::string>& shownPaths, const ShownWalk& files, bool withBaseline,
                               const std::string& indent, const TextSink& write);

}  // namespace obrelle::report
