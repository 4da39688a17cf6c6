#include "app/DetailsView.h"

#include <QMimeData>
#include <QTextDocumentFragment>

#include "analysis/LibraryResolution.h"
#include "analysis/TriedPaths.h"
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
QString DetailsView::ignoredHtml(const std::vector<Finding>& findings, const ShownWalk& walk) {
  QString html;
  for (const Severity severity : kFindingSeverities)
    for (const Finding& finding : findings)
      if (finding.ignored && finding.severity == severity)
        html += QStringLiteral("<p style=\"color:gray\">%1 %2 [%3]: %4</p>")
                    .arg(tr("ignored"), QLatin1String(severityKey(severity)), escaped(finding.code),
                         escaped(walk.shown(finding.text)));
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

// A library's or a file's part of the details: its name, its counted findings worst first (or
// that it has none), those accepted, the notes on how it was found, each path tried and the
// file's facts.
QString itemHtml(const ShownWalk& walk, const std::string& name, const std::vector<Finding>& findings,
                 const std::vector<std::string>& notes, const std::vector<TriedPath>& tried, const QString& facts) {
  QString html = QStringLiteral("<p><b>%1</b></p>").arg(escaped(walk.shown(name)));
  bool any = false;
  for (const Severity severity : kFindingSeverities)
    for (const Finding& finding : findings)
      if (finding.severity == severity && isCounted(finding)) {
        html += DetailsView::findingHtml(severity, {walk.shown(finding.text), finding.code, severity});
        any = true;
      }
  if (!any) html += QStringLiteral("<p>%1</p>").arg(DetailsView::tr("No findings."));
  html += DetailsView::ignoredHtml(findings, walk);
  for (const std::string& note : notes)
    if (!note.starts_with("tried: ")) html += QStringLiteral("<p>%1</p>").arg(escaped(note));
  return html + triedHtml(tried) + facts;
}

}  // namespace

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
  if (row.walk == nullptr) return {};
  const ShownWalk& walk = *row.walk;
  QString html;
  if (row.entry != nullptr)
    html += itemHtml(walk, row.entry->installName(), row.entry->findings, resolutionNotes(*row.entry, walk.shownName()),
                     triedPathsOf(*row.entry, row.loader, row.loaderKey, row.mainExecutable, walk.shownName()), {});
  if (row.record != nullptr)
    html += itemHtml(walk, row.record->path(), row.record->findings, {}, {}, fileFactsHtml(*row.record, walk));
  return html + loadedByHtml(row.loadedBy);
}

void DetailsView::showRow(const Row& row) {
  for (const Severity severity : kFindingSeverities)
    document()->addResource(QTextDocument::ImageResource,
                            QUrl(QStringLiteral("severity:") + QLatin1String(severityKey(severity))),
                            imageForSeverity(severity, 28));
  setHtml(row.walk != nullptr && (row.entry != nullptr || row.record != nullptr) ? htmlFor(row) : QString());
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
