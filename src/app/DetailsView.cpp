#include "app/DetailsView.h"

#include <QMimeData>
#include <QTextDocumentFragment>

#include "analysis/LibraryResolution.h"
#include "app/DisplayString.h"
#include "app/Severity.h"

namespace obrelle {

namespace {

QString escaped(const std::string& bytes) { return displayString(bytes).toHtmlEscaped(); }

}  // namespace

QString DetailsView::htmlFor(const InfoDictionary& record) {
  QString html;
  if (const std::string* path = record.stringForKey("path"))
    html += QStringLiteral("<p><b>%1</b></p>").arg(escaped(*path));
  bool any = false;
  for (const char* severity : kSeverityKeys)
    for (const std::string& text : record.stringsForKey(severity)) {
      html += QStringLiteral("<p><img src=\"severity:%1\" width=\"14\" height=\"14\"> %1: %2</p>")
                  .arg(QLatin1String(severity), escaped(text));
      any = true;
    }
  if (!any) html += QStringLiteral("<p>%1</p>").arg(tr("No findings."));
  for (const std::string& note : resolutionNotes(record)) html += QStringLiteral("<p>%1</p>").arg(escaped(note));
  return html;
}

void DetailsView::showRecord(const InfoDictionary* record) {
  for (const char* severity : kSeverityKeys)
    document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("severity:") + QLatin1String(severity)),
                            imageForSeverity(severityForKey(severity), 28));
  setHtml(record != nullptr ? htmlFor(*record) : QString());
}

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
