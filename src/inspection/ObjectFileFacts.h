// What the inspection reads of a file to make its record, however it is read: parsed back
// from the display tool's listings (OTool.cpp), or taken from our own reader's records
// (OwnReaderFacts.h). assembleRecord() decides and fills the record from either, so that
// both give a file the same record by the same decisions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/FileRecord.h"
#include "inspection/OTool.h"

namespace obrelle {

class ObjectFileFacts {
 public:
  virtual ~ObjectFileFacts() = default;

  // What the universal headers listing ("-f") says.
  struct UniversalHeaders {
    std::vector<CpuType> sliceTypes;
    std::vector<std::string> architectures;  // of the same slices; none for a thin file
    // The listing's first line, when it is not empty: for a thin file, the tool's complaint.
    std::optional<std::string> firstLine;
  };

  // How the slice's listings filled a record.
  enum class Filling {
    Filled,
    Unlisted,  // the linked-library listing could not be read
    Declined,
  };

  // Called in this order, each once: any answer but the listings' own may be declined (none,
  // false, Declined), and the record is then left to the listings.
  virtual std::optional<UniversalHeaders> universalHeaders() = 0;
  // The slice of that architecture ("-arch NAME"), or of the tool's own choice, for the calls
  // that follow. False: declined.
  virtual bool chooseSlice(const std::optional<std::string>& architecture) = 0;
  // False when there is no load-command listing ("-l") at all.
  virtual bool listsLoadCommands() = 0;
  // The header listing's header ("-h"); none when it has none.
  virtual std::optional<MachHeader> header() = 0;
  // The libraries and a dynamic library's identity ("-L"), the Objective-C image info's flags
  // ("-o"), the rpaths and build versions, and each library's load-command fields ("-l").
  virtual Filling fillSlice(FileRecord& filled, bool isDylib) = 0;
};

// OTool::inspectObjectFile() from facts; none when facts declined, with intoRecord and why
// untouched.
std::optional<OTool::Inspection> assembleRecord(ObjectFileFacts& facts, const std::string& path,
                                                const std::optional<std::string>& architecture, FileRecord& intoRecord,
                                                std::string* why);

}  // namespace obrelle
