#include "app/DetailsView.h"

#include <QMimeData>
#include <QTextDocumentFragment>

#include "analysis/LibraryResolution.h"
#include "app/DisplayString.h"
#include "app/FileFacts.h"
#include "app/Severity.h"
#include "foundation/FindingExplanations.h"

namespace obrelle {

namespace {

QString escaped(const std::string& bytes) { return displayString(bytes).toHtmlEscaped(); }

}  // namespace

QString DetailsView::findingHtml(Severity severity, const Finding& finding) {
  const QLatin1String name(severityKey(severity));
  // A record written before codes existed has none; its findings show without one.
  const QString heading = finding.code.empty() ? name : QStringLiteral("%1 [%2]").arg(name, escaped(finding.code));
  // Everything about one finding is made here, so that what helps to fix it can follow its
  // line as a paragraph of its own.
  QString html = QStringLiteral("<p><img src=\"severity:%1\" width=\"14\" height=\"14\"> %2: %3</p>")
                     .arg(name, heading, escaped(finding.text));
  if (const auto why = explanationOfCode(finding.code))
    html += QStringLiteral("<p style=\"margin-left:18px\"><i>%1</i> %2 <a href=\"ignore:%3\">%4</a></p>")
                .arg(tr("Why, and how to fix:"),
                     QString::fromUtf8(why->data(), static_cast<qsizetype>(why->size())).toHtmlEscaped(),
                     QString::fromStdString(finding.code), tr("Ignore This Kind Here"));
  return html;
}

// Accepted findings stay in sight, apart and grey, so that a rule never hides one unseen.
QString DetailsView::ignoredHtml(const InfoDictionary& record) {
  QString html;
  if (const InfoArrayRef ignored = record.arrayForKey(key::kIgnored))
    for (const InfoValue& value : *ignored) {
      const InfoDictionaryRef finding = value.dictionary();
      const std::string* severity = finding ? finding->stringForKey("severity") : nullptr;
      const std::string* code = finding ? finding->stringForKey("code") : nullptr;
      const std::string* text = finding ? finding->stringForKey("text") : nullptr;
      if (severity && code && text)
        html += QStringLiteral("<p style=\"color:gray\">%1 %2 [%3]: %4</p>")
                    .arg(tr("ignored"), escaped(*severity), escaped(*code), escaped(*text));
    }
  return html;
}

std::string DetailsView::codeToIgnore(const QUrl& url) {
  return url.scheme() == QLatin1String("ignore") ? url.path().toStdString() : std::string();
}

namespace {

// Each path tried on a line of its own, with the rule that gave it where that is known.
QString triedHtml(const std::vector<TriedPath>& tried) {
  if (tried.empty()) return {};
  QString html = QStringLiteral("<p>%1</p><p style=\"margin-left:18px\">").arg(DetailsView::tr("Tried:"));
  for (const TriedPath& path : tried)
    html += escaped(path.path) +
            (path.rule.empty() ? QString() : QStringLiteral(" <i>(%1)</i>").arg(escaped(path.rule))) +
            QStringLiteral("<br>");
  return html + QStringLiteral("</p>");
}

}  // namespace

QString DetailsView::htmlFor(const InfoDictionary& record) {
  return htmlFor(record, triedPathsOf(record, nullptr, {}, {}));
}

QString DetailsView::htmlFor(const InfoDictionary& record, const std::vector<TriedPath>& tried) {
  QString html;
  if (const std::string* path = record.stringForKey(key::kPath))
    html += QStringLiteral("<p><b>%1</b></p>").arg(escaped(*path));
  bool any = false;
  for (const Severity severity : kFindingSeverities)
    for (const Finding& finding : findingsOf(record, severity)) {
      html += findingHtml(severity, finding);
      any = true;
    }
  if (!any) html += QStringLiteral("<p>%1</p>").arg(tr("No findings."));
  html += ignoredHtml(record);
  for (const std::string& note : resolutionNotes(record))
    if (!note.starts_with("tried: ")) html += QStringLiteral("<p>%1</p>").arg(escaped(note));
  return html + triedHtml(tried) + fileFactsHtml(record);
}

namespace {

// Each file that loads this one, as a link that selects its row. The key's bytes travel in
// the link as they are, so a name that is not UTF-8 still finds its row.
QString loadedByHtml(const std::vector<std::string>& loaders) {
  if (loaders.empty()) return {};
  QString html = QStringLiteral("<p>%1</p><p style=\"margin-left:18px\">").arg(DetailsView::tr("Loaded by:"));
  for (const std::string& loader : loaders) {
    const QByteArray target = QByteArray::fromStdString(loader).toPercentEncoding("/");
    html += QStringLiteral("<a href=\"select:%1\">%2</a><br>").arg(QString::fromLatin1(target), escaped(loader));
  }
  return html + QStringLiteral("</p>");
}

}  // namespace

std::string DetailsView::fileToSelect(const QUrl& url) {
  if (url.scheme() != QLatin1String("select")) return {};
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

QString DetailsView::htmlFor(const Row& row) {
  QString html;
  if (row.entry != nullptr)
    html += htmlFor(*row.entry, triedPathsOf(*row.entry, row.loader, row.loaderKey, row.mainExecutable));
  if (row.record != nullptr && row.record != row.entry) html += htmlFor(*row.record);
  return html + loadedByHtml(row.loadedBy);
}

void DetailsView::showRecord(const InfoDictionary* record) {
  Row row;
  row.record = record;
  showRow(row);
}

void DetailsView::showRow(const Row& row) {
  for (const Severity severity : kFindingSeverities)
    document()->addResource(QTextDocument::ImageResource,
                            QUrl(QStringLiteral("severity:") + QLatin1String(severityKey(severity))),
                            imageForSeverity(severity, 28));
  setHtml(row.entry != nullptr || row.record != nullptr ? htmlFor(row) : QString());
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
