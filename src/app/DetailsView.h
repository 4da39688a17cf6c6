// The details pane under the outline: rich text with the severity icons, whose copied text
// leaves the icons out.
#pragma once

#include <QTextBrowser>

namespace obrelle {

class DetailsView : public QTextBrowser {
  Q_OBJECT

 public:
  using QTextBrowser::QTextBrowser;

  // The selection as plain text, without the object characters that stand for the icons.
  static QString plainTextWithoutImages(QString text);

 protected:
  QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace obrelle
