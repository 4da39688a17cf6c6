// A path cut to a width as a reader wants it: the file name whole, the folder part shortened
// in the middle ("/Users/…/lib/libfoo.dylib"), since the name says which file a row is and
// the folders' two ends say most about where it is.
#pragma once

#include <QFontMetrics>
#include <QString>

namespace obrelle {

// path itself when it fits in width pixels; otherwise its folder part cut in the middle
// before the whole name, or the name alone when even that leaves no room for the folder.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace obrelle
