// A file's record made from our own reader's records (otool/macho) with no listing made or
// parsed: where obrelle-otool is the display tool, its listings would be made from those same
// records in this process only to be parsed straight back. The record is the one the
// listings give, field for field, including what their parsers make of odd names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/FileRecord.h"
#include "inspection/OTool.h"

namespace obrelle::tool {
class FileListings;
}

namespace obrelle {

// OTool::inspectObjectFile() as oneRead's listings of the file at path would answer it; none,
// with intoRecord and why untouched, where the reader's records cannot vouch for giving the
// same: a file with faults that the reader names (each listing ends with a message about each
// fault, which the parsers read as more listing), a library name that the linked-library
// parser cuts short, a path that the listings would take for an option or for a field, a
// listing that might reach the size cap, a file that shrinks while it is read.
std::optional<OTool::Inspection> inspectWithOwnReader(tool::FileListings& oneRead, const std::string& path,
                                                      const std::optional<std::string>& architecture,
                                                      FileRecord& intoRecord, std::string* why);

// The architectures that the universal headers listing ("-f") names, as
// OTool::universalArchitecturesOfObjectFile() reads them; declined (none) as above.
std::optional<std::vector<std::string>> universalArchitecturesWithOwnReader(tool::FileListings& oneRead,
                                                                            const std::string& path);

// The header that the header listing ("-h") of the tool's own choice of slice gives, as
// OTool::machoHeaderOfObjectFile() reads it, or none when the listing gives none; declined
// (the outer none) where the reader's records cannot vouch for it, as above.
std::optional<std::optional<MachHeader>> machHeaderWithOwnReader(tool::FileListings& oneRead, const std::string& path);

}  // namespace obrelle
