// What the outline shows and what is said about it: the filter, the details pane, the counts
// in the status bar, the columns' widths and the export of what is shown.
#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSaveFile>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QTreeView>

#include <algorithm>

#include "analysis/LibraryResolution.h"
#include "app/Controller.h"
#include "app/DisplayString.h"
#include "app/MasterOutlineModel.h"
#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "report/TextReport.h"

namespace obrelle {

namespace {

void countInto(const InfoDictionary& item, Controller::FindingCounts& counts) {
  counts.errors += item.stringsForKey("error").size();
  counts.warnings += item.stringsForKey("warning").size();
  counts.comments += item.stringsForKey("comment").size();
}

QString escaped(const std::string& bytes) { return displayString(bytes).toHtmlEscaped(); }

QString counted(std::size_t n, const char* word) {
  return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(word)).arg(n == 1 ? "" : "s");
}

}  // namespace

// ---- The filter ----

void Controller::setOutlineFilter(const std::string& text, bool findingsOnly) {
  if (text == filterText_ && findingsOnly == findingsOnly_) return;
  filterText_ = text;
  findingsOnly_ = findingsOnly;
  // The fields say what the filter is, however it was set.
  if (searchField_->text().toStdString() != text) {
    const QSignalBlocker quiet(searchField_);
    searchField_->setText(QString::fromStdString(text));
  }
  if (findingsOnlyToggle_->isChecked() != findingsOnly) {
    const QSignalBlocker quiet(findingsOnlyToggle_);
    findingsOnlyToggle_->setChecked(findingsOnly);
  }
  applyFilter();
}

bool Controller::itemMatchesFilter(const InfoDictionary& item) const {
  if (findingsOnly_ && severityOfItem(item) == Severity::None) return false;
  if (filterText_.empty()) return true;
  const QString wanted = QString::fromStdString(filterText_);
  for (const char* key : {"path", "resolvedPath"})
    if (const std::string* text = item.stringForKey(key))
      if (displayString(*text).contains(wanted, Qt::CaseInsensitive)) return true;
  return false;
}

void Controller::applyFilter() {
  masterModel_->beginReload();
  shownLibraries_.clear();
  if (!outlineFilterIsActive()) {
    masterKeys_ = allMasterKeys_;
  } else {
    masterKeys_.clear();
    for (const std::string& key : allMasterKeys_) {
      const InfoDictionaryRef record = master_->dictionaryForKey(key);
      std::vector<std::size_t> shown;
      if (const InfoArrayRef libraries = record->arrayForKey("libraries"))
        for (std::size_t i = 0; i < libraries->size(); ++i)
          if (const InfoDictionaryRef entry = libraries->at(i).dictionary(); entry && itemMatchesFilter(*entry))
            shown.push_back(i);
      // A file stays while a row beneath it shows.
      if (shown.empty() && !itemMatchesFilter(*record)) continue;
      masterKeys_.push_back(key);
      if (!shown.empty()) shownLibraries_.emplace(record.get(), std::move(shown));
    }
  }
  masterModel_->endReload();
  // What a filter leaves is meant to be seen: its files open.
  if (outlineFilterIsActive() && masterKeys_.size() <= 500) masterView_->expandAll();
  updateCounts();
  updateDetails();
}

InfoDictionaryRef Controller::shownMaster() const {
  auto shown = InfoDictionary::make();
  if (!master_) return shown;
  for (const std::string& key : masterKeys_) {
    const InfoDictionaryRef record = master_->dictionaryForKey(key);
    if (!outlineFilterIsActive()) {
      shown->setObject(InfoValue(record), key);
      continue;
    }
    InfoDictionaryRef copy = record->shallowCopy();
    if (const InfoArrayRef libraries = record->arrayForKey("libraries")) {
      auto kept = InfoArray::make();
      if (const auto rows = shownLibraries_.find(record.get()); rows != shownLibraries_.end())
        for (std::size_t i : rows->second) kept->append(libraries->at(i));
      copy->setObject(InfoValue(kept), "libraries");
    }
    shown->setObject(InfoValue(copy), key);
  }
  return shown;
}

Controller::FindingCounts Controller::shownFindingCounts() const {
  FindingCounts counts;
  const QAbstractItemView* view = masterView_;
  const int files = outlineViewNumberOfChildrenOfItem(view, nullptr);
  for (int row = 0; row < files; ++row) {
    const InfoDictionaryRef record = outlineViewChildOfItem(view, row, nullptr);
    countInto(*record, counts);
    const int libraries = outlineViewNumberOfChildrenOfItem(view, record.get());
    for (int i = 0; i < libraries; ++i) countInto(*outlineViewChildOfItem(view, i, record.get()), counts);
  }
  return counts;
}

void Controller::updateCounts() {
  if (!master_) {
    countsLabel_->clear();
    return;
  }
  const FindingCounts counts = shownFindingCounts();
  countsLabel_->setText(counted(counts.errors, "error") + QStringLiteral(", ") + counted(counts.warnings, "warning") +
                        QStringLiteral(", ") + counted(counts.comments, "comment"));
}

// ---- The details pane ----

QString Controller::detailsHtmlForItem(const InfoDictionary* item) const {
  if (item == nullptr) return {};
  QString html;
  if (const std::string* path = item->stringForKey("path"))
    html += QStringLiteral("<p><b>%1</b></p>").arg(escaped(*path));
  bool any = false;
  for (const char* severity : kSeverityKeys)
    for (const std::string& text : item->stringsForKey(severity)) {
      html += QStringLiteral("<p><img src=\"severity:%1\" width=\"14\" height=\"14\"> %1: %2</p>")
                  .arg(QLatin1String(severity), escaped(text));
      any = true;
    }
  if (!any) html += QStringLiteral("<p>%1</p>").arg(tr("No findings."));
  for (const std::string& note : resolutionNotes(*item)) html += QStringLiteral("<p>%1</p>").arg(escaped(note));
  return html;
}

void Controller::updateDetails() {
  QTextDocument* document = detailsView_->document();
  for (const char* severity : kSeverityKeys)
    document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("severity:") + QLatin1String(severity)),
                          imageForSeverity(severityForKey(severity), 28));
  const QModelIndex current = masterView_->currentIndex();
  detailsView_->setHtml(current.isValid() ? detailsHtmlForItem(MasterOutlineModel::itemOf(current)) : QString());
}

// ---- The columns ----

// Each column but the paths as wide as its widest text, measured over the rows (also those
// of closed files, so opening one does not cut a value off); the install names at most a
// sixth of the outline, cut in the middle beyond. A result of thousands of libraries is
// measured on its first rows only: their values are of the same kinds.
void Controller::fitColumnsToContents() {
  constexpr int kMostRowsMeasured = 2000;
  QHeaderView* header = masterView_->header();
  QFont font = masterView_->font();
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);  // the rows' small size
  const QFontMetrics metrics(font);
  const QFontMetrics headerMetrics(header->font());
  const int padding = 3 * masterView_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, masterView_) + 12;
  const int columns = masterModel_->columnCount();
  std::vector<QSet<QString>> texts(static_cast<std::size_t>(columns));
  auto measure = [&](const QModelIndex& parent, int row) {
    for (int column = 1; column < columns; ++column) {
      const QModelIndex index = masterModel_->index(row, column, parent);
      const auto* delegate = qobject_cast<const QStyledItemDelegate*>(masterView_->itemDelegateForIndex(index));
      texts[static_cast<std::size_t>(column)].insert(delegate ? delegate->displayText(index.data(), QLocale())
                                                              : index.data().toString());
    }
  };
  int measured = 0;
  const int files = masterModel_->rowCount();
  for (int row = 0; row < files && measured < kMostRowsMeasured; ++row, ++measured) {
    measure(QModelIndex(), row);
    const QModelIndex file = masterModel_->index(row, 0);
    const int libraries = masterModel_->rowCount(file);
    for (int i = 0; i < libraries && measured < kMostRowsMeasured; ++i, ++measured) measure(file, i);
  }
  const int installNames = masterModel_->columnWithIdentifier("id");
  for (int column = 1; column < columns; ++column) {
    int width = headerMetrics.horizontalAdvance(masterModel_->headerData(column, Qt::Horizontal).toString()) + 8;
    for (const QString& text : texts[static_cast<std::size_t>(column)])
      width = std::max(width, metrics.horizontalAdvance(text));
    width += padding;
    if (column == installNames) width = std::min(width, std::max(120, masterView_->viewport()->width() / 6));
    header->resizeSection(column, width);
  }
}

// ---- Export ----

void Controller::exportReport(const std::string& path, ReportFormat format) const {
  if (!master_) throw PlatformException("NSInvalidArgumentException", "nothing to export: select a file first");
  const InfoDictionaryRef shown = shownMaster();
  const std::string text = format == ReportFormat::Json ? report::jsonReport(*shown) : report::textReport(*shown);
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
      !file.commit())
    throw PlatformException("NSInvalidArgumentException",
                            "could not write " + displayText(path) + ": " + file.errorString().toStdString());
}

void Controller::exportReportFromDialog() {
  if (!master_) {
    window_->statusBar()->showMessage(tr("Select a file first: the export writes what the outline shows"));
    return;
  }
  const QString json = tr("JSON (*.json)");
  const QString text = tr("Text (*.txt)");
  QString filter = json;
  QString chosen = QFileDialog::getSaveFileName(window_.get(), tr("Export Report"), QStringLiteral("report.json"),
                                                json + QStringLiteral(";;") + text, &filter);
  if (chosen.isEmpty()) return;
  ReportFormat format = filter == text ? ReportFormat::Text : ReportFormat::Json;
  if (chosen.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) format = ReportFormat::Text;
  if (chosen.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) format = ReportFormat::Json;
  exportReport(chosen.toStdString(), format);
  window_->statusBar()->showMessage(tr("Exported to %1").arg(chosen));
}

}  // namespace obrelle
