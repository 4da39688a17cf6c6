// The one way from a typed record to the dictionary that the report's JSON, the window's
// key-path columns and the property lists are written from.
#pragma once

#include "foundation/FileRecord.h"
#include "foundation/InfoValue.h"

namespace obrelle {

// A new dictionary of record's facts under the records' keys (foundation/Records.h), findings
// under their severities' keys with their codes beside them, and ignored findings under
// "ignored". It shares nothing with record that a caller could change.
InfoDictionaryRef recordDictionary(const FileRecord& record);

// The parts of recordDictionary, for a dictionary made of a record and more.
// The record's facts, all but its libraries, slices and findings.
void addRecordFacts(InfoDictionary& into, const FileRecord& record);
// findings under their severities' keys with their codes; the ignored ones under "ignored"
// and those a baseline holds under "baseline", worst first.
void addFindings(InfoDictionary& into, const std::vector<Finding>& findings);
// A zippered library names two platforms: each key then holds a list, in the same order.
void addBuildVersions(InfoDictionary& into, const std::vector<BuildVersion>& versions);
// The strings, in order, as a list.
InfoArrayRef stringArray(const std::vector<std::string>& strings);
// An entry's install name and versions under "path", "version" and "compatibility", and
// its load command's fields under their own names.
InfoDictionaryRef libraryEntryDictionary(const LibraryEntry& entry);

// The header's fields under "cputype", "cpusubtype", "filetype" and "flags", as listed.
InfoDictionaryRef headerDictionary(const MachHeader& header);

// A finding set aside by an ignore rule or a baseline, as "ignored" and "baseline" list it:
// {"severity", "code", "text"}.
InfoDictionaryRef ignoredFindingDictionary(const Finding& finding);

}  // namespace obrelle
