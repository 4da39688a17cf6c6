#include "app/Severity.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace obrelle {

QImage imageForSeverity(Severity severity, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (severity == Severity::None) return image;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
  // The colours of the rows, so an icon and a row say the same.
  QColor fill;
  QString mark = QStringLiteral("!");
  switch (severity) {
    case Severity::Error:
      fill = QColor::fromRgbF(1.0f, 0.0f, 0.0f);
      painter.setBrush(fill);
      painter.setPen(fill.darker(130));
      painter.drawEllipse(box);
      break;
    case Severity::Warning: {
      fill = QColor::fromRgbF(1.0f, 0.5f, 0.0f);
      QPainterPath triangle;
      triangle.moveTo(box.center().x(), box.top());
      triangle.lineTo(box.right(), box.bottom());
      triangle.lineTo(box.left(), box.bottom());
      triangle.closeSubpath();
      painter.setBrush(fill);
      painter.setPen(fill.darker(130));
      painter.drawPath(triangle);
      break;
    }
    case Severity::Comment:
      fill = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
      mark = QStringLiteral("i");
      painter.setBrush(fill);
      painter.setPen(fill.darker(130));
      painter.drawEllipse(box);
      break;
    case Severity::None:
      break;
  }
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(std::max(6, size * 3 / 4));
  painter.setFont(font);
  painter.setPen(severity == Severity::Warning ? Qt::black : Qt::white);
  QRectF textBox = box;
  if (severity == Severity::Warning) textBox.adjust(0, size * 0.15, 0, 0);
  painter.drawText(textBox, Qt::AlignCenter, mark);
  return image;
}

QIcon iconForSeverity(Severity severity) {
  if (severity == Severity::None) return {};
  static QIcon icons[4];
  QIcon& icon = icons[static_cast<int>(severity)];
  if (icon.isNull())
    for (int size : {kSeverityIconSize, 2 * kSeverityIconSize})
      icon.addPixmap(QPixmap::fromImage(imageForSeverity(severity, size)));
  return icon;
}

}  // namespace obrelle
