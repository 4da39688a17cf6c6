// A reader of the RTF that credits files use, into a QTextDocument (Qt reads no RTF).
//
// Read: groups; \b \i \ul and their ends (\b0, \i0, \ul0, \ulnone); \plain; \fsN font sizes
// in half points; \colortbl with \cfN; \par \line \tab; \pard and the alignments \ql \qr
// \qc \qj; \'hh bytes (Windows-1252); \uN with \ucN skip counts; the symbols \\ \{ \} \~
// \_ \- and the quote and dash words. Destinations that hold no text for the reader (the
// font table, style sheet, information group, pictures, headers, every \* group) are
// skipped whole. Other control words are ignored.
#pragma once

#include <QByteArray>
#include <QTextCursor>

namespace obrelle {

// Inserts the formatted text that rtf describes at cursor. Returns false, inserting
// nothing, when rtf is not RTF that can be read (no "{\rtf" at the start, or groups that
// do not balance).
bool insertRtf(QTextCursor& cursor, const QByteArray& rtf);

}  // namespace obrelle
