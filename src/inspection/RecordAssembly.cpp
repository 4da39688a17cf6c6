// The decisions of an inspection: which slice, whether it is the one asked for, and what the
// record of a universal or thin file holds, from facts however they were read.
#include <algorithm>
#include <utility>

#include "foundation/Records.h"
#include "inspection/ObjectFileFacts.h"

namespace obrelle {

std::optional<OTool::Inspection> assembleRecord(ObjectFileFacts& facts, const std::string& path,
                                                const std::optional<std::string>& architecture, FileRecord& intoRecord,
                                                std::string* why) {
  using Inspection = OTool::Inspection;
  FileRecord& record = intoRecord;
  std::optional<ObjectFileFacts::UniversalHeaders> headers = facts.universalHeaders();
  if (!headers) return std::nullopt;
  std::vector<CpuType> sliceTypes = std::move(headers->sliceTypes);
  std::vector<std::string> architectures = std::move(headers->architectures);
  const bool universal = !architectures.empty();
  auto noteArchitectures = [&] {
    record.architectures = architectures;
    record.sliceTypes = sliceTypes;
  };
  auto has = [&](const std::string& name) {
    return std::find(architectures.begin(), architectures.end(), name) != architectures.end();
  };
  if (universal && architecture && !has(*architecture)) {
    noteArchitectures();
    return Inspection::LacksArchitecture;
  }
  // Only a universal file is told which slice: a thin file is the slice it is.
  std::optional<std::string> slice;
  if (universal && architecture) slice = architecture;
  if (!facts.chooseSlice(slice)) return std::nullopt;
  const Inspection unreadable = universal ? Inspection::SliceUnreadable : Inspection::NotAnObjectFile;

  if (!facts.listsLoadCommands()) return unreadable;
  std::optional<MachHeader> header = facts.header();
  if (!header) return unreadable;
  // Some tools take "-arch" and list the slice of their own choice all the same: what they
  // listed would pass for the slice that was asked for.
  if (slice) {
    const auto listedInstead = OTool::architectureOfHeader(*header);
    if (listedInstead && *listedInstead != *slice) {
      if (why) *why = "the display tool listed its " + *listedInstead + " slice instead";
      return Inspection::SliceUnreadable;
    }
  }
  if (!universal) {
    if (auto own = OTool::architectureOfHeader(*header)) architectures = {*own};
    if (auto own = OTool::cpuTypeOfHeader(*header)) sliceTypes = {*own};
    if (architecture && !architectures.empty() && !has(*architecture)) {
      noteArchitectures();
      return Inspection::LacksArchitecture;
    }
  }

  const std::optional<std::string> listed = OTool::architectureOfHeader(*header);
  FileRecord filled;
  const bool isDylib = header->filetype && *header->filetype == kFileTypeDylib;
  switch (facts.fillSlice(filled, isDylib)) {
    case ObjectFileFacts::Filling::Declined:
      return std::nullopt;
    case ObjectFileFacts::Filling::Unlisted:
      return unreadable;
    case ObjectFileFacts::Filling::Filled:
      break;
  }
  filled.path = path;
  filled.header = std::move(*header);
  // A universal file's record keeps the platforms of the slice just listed under that slice's
  // architecture too: the records of several slices of one file can then be put together
  // without one slice's values standing for all.
  if (architectures.size() > 1 && listed) filled.listedSlice = ListedSlice{*listed, filled.buildVersions};
  // A thin file has no universal headers to list; words where there should be none are the
  // tool's complaint about headers that it could not read.
  if (!universal && headers->firstLine)
    filled.addFinding(Severity::Error, code::kSliceUnreadable,
                      "its universal headers could not be read: " + *headers->firstLine);
  filled.kind = RecordKind::Inspected;
  record = std::move(filled);
  noteArchitectures();
  return Inspection::Inspected;
}

}  // namespace obrelle
