// What the details pane says of a file besides its findings: its header decoded (file type,
// the CPU of every slice, the flags by name), the platform, minimum system and SDK of each
// slice, its permissions with owner and group, and its run paths. Only what the record holds.
#pragma once

#include <QString>

#include "analysis/ShownWalk.h"

namespace obrelle {

// Rich text, one fact a line, names as walk shows them; empty for a file that holds none of
// them (a name that led nowhere).
QString fileFactsHtml(const WalkedFile& file, const ShownWalk& walk);

}  // namespace obrelle
