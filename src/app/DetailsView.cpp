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
  if (const std::string* path = record.stringForKey(key::kPath))
    html += QStringLiteral("<p><b>%1</b></p>").arg(escaped(*path));
  bool any = false;
  for (const Severity severity : kFindingSeverities)
    for (const std::string& text : record.stringsForKey(severityKey(severity))) {
      html += QStringLiteral("<p><img src=\"severity:%1\" width=\"14\" height=\"14\"> %1: %2</p>")
                  .arg(QLatin1String(severityKey(severity)), escaped(text));
      any = true;
    }
  if (!any) html += QStringLiteral("<p>%1</p>").arg(tr("No findings."));
  for (const std::string& note : resolutionNotes(record)) html += QStringLiteral("<p>%1</p>").arg(escaped(note));
  return html;
}

void DetailsView::showRecord(const InfoDictionary* record) {
  for (const Severity severity : kFindingSeverities)
    document()->addResource(QTextDocument::ImageResource,
                            QUrl(QStringLiteral("severity:") + QLatin1String(severityKey(severity))),
                            imageForSeverity(severity, 28));
  setHtml(record != nullptr ? htmlFor(*record) : QString());
}

QString DetailsView::plainTextWithoutImages(QString text) {
  const QChar image(QChar::ObjectReplacementCharacter);
  text.replace(QString(image) + QLatin1Char(' '), QString());
  text.remove(image);
  return text;
}

QMimeData* DetailsView::createMimeDataFromSelection() const {
  auto* mime = new QMimeData;
  mime->setText(plainTextWithoutImages(textCursor().selection().toPlainText()));
  return mime;
}

}  // namespace obrelle
