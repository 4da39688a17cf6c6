// The outline's side of the window: the result shown, the filter, the counts in the status
// bar, the details pane and the export.
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/ColumnWidths.h"
#include "app/DependencyTreeFilterModel.h"
#include "app/DependencyTreeModel.h"
#include "app/DetailsPane.h"
#include "app/DetailsView.h"
#include "app/DisplayString.h"
#include "app/FileListPane.h"
#include "app/InspectionCoordinator.h"
#include "app/MainWindow.h"
#include "app/ResultsFilterModel.h"
#include "app/ResultsModel.h"
#include "app/StoredSettings.h"
#include "app/SymbolsView.h"
#include "foundation/Exception.h"

namespace obrelle {

namespace {

// The setting lists what is hidden, not what is shown, so a missing value reads as an empty list
// and shows all three severities.
const QString kHiddenSeveritiesKey = QStringLiteral("hiddenSeverities");

// Whether model has no more than limit rows at all depths; it stops counting past limit.
bool rowsAtMost(const QAbstractItemModel& model, int limit) {
  // Walks with its own stack instead of recursion. The invalid index stands for the invisible
  // root, whose children are the top-level rows.
  std::vector<QModelIndex> pending{QModelIndex()};
  int rows = 0;
  while (!pending.empty()) {
    const QModelIndex parent = pending.back();
    pending.pop_back();
    const int count = model.rowCount(parent);
    rows += count;
    // With a limit of 500, 300 top-level rows pass, but a next parent with 250 children makes 550
    // and ends the walk without looking at the other rows. Exactly 500 still passes.
    if (rows > limit) return false;
    for (int row = 0; row < count; ++row) pending.push_back(model.index(row, 0, parent));
  }
  return true;
}

// Opens the rows above each row that matches the filter itself (not only for a row beneath
// it), for the first limit of them: what the filter found is in sight, however deep, without
// opening a tree of thousands of rows whole.
void expandToMatches(QTreeView& view, const std::function<bool(const QModelIndex&)>& matches, int limit) {
  const QAbstractItemModel& model = *view.model();
  std::vector<QModelIndex> pending{QModelIndex()};
  int found = 0;
  while (!pending.empty() && found < limit) {
    const QModelIndex parent = pending.back();
    pending.pop_back();
    const int count = model.rowCount(parent);
    for (int row = count - 1; row >= 0; --row) pending.push_back(model.index(row, 0, parent));
    if (!parent.isValid() || !matches(parent)) continue;
    ++found;
    for (QModelIndex above = parent.parent(); above.isValid(); above = above.parent()) view.expand(above);
  }
}

// The plural only adds an s: for the word row, 1 gives "1 row", while 0 and 2 give "0 rows" and "2
// rows".
QString counted(std::size_t n, const char* word) {
  return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(word)).arg(n == 1 ? "" : "s");
}

}  // namespace

void MainWindow::setResult(InfoDictionaryRef result, std::vector<std::string> roots) {
  if (roots.empty() && result) roots = rootsOfSelection(*result);
  const std::string shownBefore = mainExecutable_;
  const ResultPlace place = resultPlace();
  mainExecutable_ = roots.empty() ? std::string() : roots.front();
  results_->setResult(result, mainExecutable_);
  tree_->setResult(result, roots);
  showProblems(result);
  updateArchitectureChoice(result);
  filterChanged();
  // The main executable opens to the libraries it loads.
  treeView_->expandToDepth(0);
  resultsColumns_->fitToContents();
  treeColumns_->fitToContents();
  // The same program again (a reload, an ignore rule added, a new system root) keeps the row
  // the user was reading.
  if (!mainExecutable_.empty() && mainExecutable_ == shownBefore) returnTo(place);
}

MainWindow::ResultPlace MainWindow::resultPlace() const {
  ResultPlace place;
  if (const ResultItem* item = ResultsModel::itemOf(resultsView_->currentIndex())) {
    const bool entry = item->key().empty() && item->parent() != nullptr;
    place.outlineKey = entry ? item->parent()->key() : item->key();
    place.outlineEntry = entry ? item->row() : -1;
  }
  if (const DependencyTreeItem* item = tree_->itemOf(treeFilter_->mapToSource(treeView_->currentIndex())))
    place.treeKey = item->key();
  return place;
}

void MainWindow::returnTo(const ResultPlace& place) {
  if (!place.outlineKey.empty()) selectOutlineRow(place.outlineKey, place.outlineEntry);
  if (!place.treeKey.empty()) selectTreeRow(tree_->indexOfKey(place.treeKey));
}

void MainWindow::setFilter(const QString& text, bool findingsOnly) {
  // What bench/window.sh reads: how long each keystroke in the field keeps the window busy.
  static const bool traced = qEnvironmentVariableIsSet("OBRELLE_TRACE_TIMING");
  QElapsedTimer took;
  took.start();
  const auto trace = qScopeGuard([&] {
    if (traced)
      std::fprintf(stderr, "obrelle: filter \"%s\" took %lld ms\n", text.toUtf8().constData(),
                   static_cast<long long>(took.elapsed()));
  });
  filterTimer_->stop();  // set now, whatever typing waited for
  if (searchField_->text() != text) {
    const QSignalBlocker quiet(searchField_);
    searchField_->setText(text);
  }
  if (findingsOnlyToggle_->isChecked() != findingsOnly) {
    const QSignalBlocker quiet(findingsOnlyToggle_);
    findingsOnlyToggle_->setChecked(findingsOnly);
  }
  if (filter_->setFilter(text, findingsOnly)) filterChanged();
}

// The callers use the pointer unchecked while looping over kFindingSeverities, so each severity in
// that list needs its own toggle here.
QCheckBox* MainWindow::severityToggle(Severity severity) const {
  switch (severity) {
    case Severity::Error:
      return showErrorsToggle_;
    case Severity::Warning:
      return showWarningsToggle_;
    case Severity::Comment:
      return showCommentsToggle_;
    case Severity::None:
      break;
  }
  return nullptr;
}

// The severities hidden in the last run stay hidden.
void MainWindow::setUpSeverityFilter() {
  const QStringList hidden = storedSettings()->value(kHiddenSeveritiesKey).toStringList();
  ShownSeverities shown;
  shown.errors = !hidden.contains(QLatin1String(key::kError));
  shown.warnings = !hidden.contains(QLatin1String(key::kWarning));
  shown.comments = !hidden.contains(QLatin1String(key::kComment));
  setShownSeverities(shown);
  for (const Severity severity : kFindingSeverities)
    connect(severityToggle(severity), &QCheckBox::toggled, this, [this] {
      // Reads all three boxes, whichever was toggled, so the set passed on is always complete.
      runHandler([this] {
        setShownSeverities(
            {showErrorsToggle_->isChecked(), showWarningsToggle_->isChecked(), showCommentsToggle_->isChecked()});
      });
    });
}

void MainWindow::setUpArchitectureChoice() {
  architectureChoice_ = new QComboBox(showCommentsToggle_->parentWidget());
  architectureChoice_->setObjectName(QStringLiteral("architectureChoice"));
  architectureChoice_->setToolTip(
      tr("Check every architecture of the main executable, or the slices of one, as a process of it loads them"));
  architectureChoice_->addItem(tr("All architectures"), QString());
  architectureChoice_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Beside the severities, in the filter's row.
  if (auto* bar = window_->findChild<QBoxLayout*>(QStringLiteral("filterLayout"))) {
    const int after = bar->indexOf(showCommentsToggle_);
    bar->insertWidget(after < 0 ? bar->count() : after + 1, architectureChoice_);
  }
  connect(architectureChoice_, &QComboBox::activated, this, [this](int index) {
    const QString name = architectureChoice_->itemData(index).toString();
    runHandler(
        [&] { inspections_->setArchitecture(name.isEmpty() ? std::nullopt : std::optional(name.toStdString())); });
  });
}

void MainWindow::updateArchitectureChoice(const InfoDictionaryRef& result) {
  const InfoDictionaryRef main =
      result && !mainExecutable_.empty() ? result->dictionaryForKey(mainExecutable_) : nullptr;
  std::vector<std::string> names = main ? main->stringsForKey(key::kArchitectures) : std::vector<std::string>();
  if (const auto& chosen = inspections_->architecture();
      chosen && std::find(names.begin(), names.end(), *chosen) == names.end())
    names.push_back(*chosen);
  std::stable_partition(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("arm64"); });
  const QSignalBlocker quiet(architectureChoice_);
  while (architectureChoice_->count() > 1) architectureChoice_->removeItem(1);
  for (const std::string& name : names) architectureChoice_->addItem(displayString(name), QString::fromStdString(name));
  const auto& chosen = inspections_->architecture();
  const int current = chosen ? architectureChoice_->findData(QString::fromStdString(*chosen)) : 0;
  architectureChoice_->setCurrentIndex(std::max(current, 0));
}

void MainWindow::setShownSeverities(const ShownSeverities& severities) {
  for (const Severity severity : kFindingSeverities) {
    QCheckBox* toggle = severityToggle(severity);
    // Unblocked, the first box to change would run the toggled handler, which would read the other
    // boxes before they are updated and store that mixture.
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(severities.shows(severity));
  }
  QStringList hidden;
  for (const std::string& key : severities.hiddenKeys()) hidden << QString::fromStdString(key);
  storedSettings()->setValue(kHiddenSeveritiesKey, hidden);
  if (filter_->setShownSeverities(severities)) filterChanged();
}

// What a filter leaves is meant to be seen: its files open, in the tree too.
void MainWindow::filterChanged() {
  // Refiltering keeps the rows that are open, and lays each of them out again: hundreds left
  // open by the filter before would cost seconds. The filter opens what it leaves anew.
  treeView_->collapseAll();
  treeFilter_->refilter();
  if (filter_->isActive()) {
    constexpr int kRowsOpenedWhole = 500, kMatchesOpened = 200;
    if (filter_->rowCount() <= kRowsOpenedWhole)
      resultsView_->expandAll();
    else
      expandToMatches(
          *resultsView_,
          [this](const QModelIndex& row) {
            const InfoDictionary* item = ResultsModel::recordOf(row);
            return item != nullptr && filter_->acceptsItem(*item, severityOfItem(*item));
          },
          kMatchesOpened);
    if (rowsAtMost(*treeFilter_, kRowsOpenedWhole))
      treeView_->expandAll();
    else
      expandToMatches(
          *treeView_,
          [this](const QModelIndex& row) { return treeFilter_->acceptsOwnRow(treeFilter_->mapToSource(row)); },
          kMatchesOpened);
  } else {
    treeView_->expandToDepth(0);
  }
  updateCounts();
  updateDetails();
}

void MainWindow::updateCounts() {
  if (!results_->result()) {
    countsLabel_->clear();
    return;
  }
  const FindingCounts counts = filter_->shownFindingCounts();
  countsLabel_->setText(counted(counts.errors, key::kError) + QStringLiteral(", ") +
                        counted(counts.warnings, key::kWarning) + QStringLiteral(", ") +
                        counted(counts.comments, key::kComment) +
                        (counts.ignored > 0 ? tr(", %1 ignored").arg(counts.ignored) : QString()));
}

void MainWindow::updateDetails() { detailsTabs_->showRow(currentRow()); }

void MainWindow::exportReport(const std::string& path, ReportFormat format) const {
  if (!results_->result())
    throw PlatformException("NSInvalidArgumentException", "nothing to export: select a file first");
  std::vector<std::string> program = fileList_->selectedPaths();
  // A result shown without a selection (set directly) is taken as its first record's program.
  if (program.empty() && !results_->result()->empty()) program = {results_->result()->begin()->first};
  if (program.empty()) throw PlatformException("NSInvalidArgumentException", "nothing to export: the result is empty");
  writeReport(filter_->shownResult(), program, path, format,
              {filter_->filterText(), filter_->findingsOnly(), filter_->shownSeverities().hiddenKeys()});
}

}  // namespace obrelle
