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

// The header's fields under "cputype", "cpusubtype", "filetype" and "flags", as listed.
InfoDictionaryRef headerDictionary(const MachHeader& header);

// A finding moved aside by an ignore rule, as "ignored" lists it: {"severity", "code", "text"}.
InfoDictionaryRef ignoredFindingDictionary(const Finding& finding);

}  // namespace obrelle
