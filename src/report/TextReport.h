// Renderings of one inspection's result for terminals and machines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/FindingIgnores.h"
#include "analysis/WalkedFile.h"
#include "foundation/InfoValue.h"
#include "foundation/Records.h"

namespace obrelle::report {

// "error[identity]: library not at ...": a finding with its code, as a compiler shows one, so
// the code can be looked up and searched for.
std::string findingLine(Severity severity, const Finding& finding);

// The findings that a baseline holds, moved under the item's "baseline" list, in their order.
std::vector<Finding> findingsInBaseline(const InfoDictionary& item);
// " (in baseline)": what follows the line of each of them.
inline constexpr const char kInBaselineMark[] = " (in baseline)";

// "3 files, 1 error, 0 warnings, 2 comments" (and ", 4 ignored" when rules accepted some,
// ", 2 in baseline" when a baseline held some):
// the last line of the text and tree reports.
std::string countsLine(const FindingCounts& counts);

// Where a rendering goes, piece by piece, so that a report of thousands of files is never
// held whole.
using TextSink = std::function<void(std::string_view)>;

// The files by name (then by full path), each with its findings, its libraries indented
// beneath it with theirs, and a last line of counts.
std::string textReport(const InfoDictionary& deepInfo);
// The same, written file by file.
void writeTextReport(const InfoDictionary& deepInfo, const TextSink& write);

// The parts of the text report: the order of its files, and one file's lines.
std::vector<std::string> keysInReportOrder(std::vector<std::string> keys);
void appendTextOfRecord(std::string& out, const std::string& key, const InfoDictionary& record);
// The same lines of a walked file shown under shownKey, every name in it as shown would give it.
void appendTextOfFile(std::string& out, const std::string& shownKey, const WalkedFile& file, const ShownName& shown);

// Every record with every key, by key: what stands under one program's "files" in
// programsJsonReport, and what the window's export writes.
std::string jsonReport(const InfoDictionary& deepInfo);

}  // namespace obrelle::report
