#include "app/DetailsView.h"

#include <QMimeData>
#include <QTextDocumentFragment>

namespace obrelle {

QString DetailsView::plainTextWithoutImages(QString text) {
  const QChar image(QChar::ObjectReplacementCharacter);
  text.replace(QString(image) + QLatin1Char(' '), QString());
  text.remove(image);
  return text;
}

QMimeData* DetailsView::createMimeDataFromSelection() const {
  auto* data = new QMimeData;
  data->setText(plainTextWithoutImages(textCursor().selection().toPlainText()));
  return data;
}

}  // namespace obrelle
