// What the details pane says of a file besides its findings: its header decoded (file type,
// the CPU of every slice, the flags by name), the platform, minimum system and SDK of each
// slice, its permissions with owner and group, and its run paths. Only what the record holds.
#pragma once

#include <QString>

#include "foundation/InfoValue.h"

namespace obrelle {

// Rich text, one fact a line; empty for a record that holds none of them (a library entry).
QString fileFactsHtml(const InfoDictionary& record);

}  // namespace obrelle
