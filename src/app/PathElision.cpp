#include "app/PathElision.h"

namespace obrelle {

QString elidedPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return path;
  const QString folder = path.left(slash + 1);
  const QString name = path.mid(slash + 1);
  const int room = width - metrics.horizontalAdvance(name);
  const QString ellipsis(QChar(0x2026));
  // The folder is worth showing only if at least its first letter and the ellipsis fit.
  if (room < metrics.horizontalAdvance(folder.left(1) + ellipsis)) return name;
  return metrics.elidedText(folder, Qt::ElideMiddle, room) + name;
}

}  // namespace obrelle
