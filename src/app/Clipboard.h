// What Copy and the rows' menus put on the clipboard: lines of text.
#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

namespace obrelle {

// Puts lines on the clipboard, one a line; none leave it as it is.
inline void copyLines(const QStringList& lines) {
  if (!lines.isEmpty()) QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

}  // namespace obrelle
