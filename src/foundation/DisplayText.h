// Names are bytes: install names and paths keep the bytes the listing or the file system
// gave, for every file-system call. These turn them into text only where people read them.
#pragma once

#include <string>
#include <string_view>

namespace obrelle {

// Valid UTF-8 as it is; each byte that is not part of a valid UTF-8 sequence, and each
// backslash, as the four characters "\xNN" (upper-case hex), so the text reads back to the
// same bytes. Always valid UTF-8, so JSON and Qt take it whole.
std::string utf8WithEscapedBytes(std::string_view bytes);

// The same, and control characters (C0, DEL and C1) escaped as "\xNN" byte by byte too, so
// that no name can move a terminal's cursor, start an escape sequence or break a line.
std::string displayText(std::string_view bytes);

}  // namespace obrelle
