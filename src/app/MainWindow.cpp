#include "app/MainWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>

#include <cstdio>

#include "analysis/ArchiveNames.h"
#include "analysis/CanonicalPath.h"
#include "app/AboutCommand.h"
#include "app/DetailsPane.h"
#include "app/DisplayString.h"
#include "app/FileListModel.h"
#include "app/FileListPane.h"
#include "app/InspectionCoordinator.h"
#include "app/InspectionProgress.h"
#include "app/ProblemsModel.h"
#include "app/ProblemsPane.h"
#include "app/ResultsModel.h"
#include "app/ResultsPane.h"
#include "app/StoredSettings.h"
#include "app/SymbolsView.h"
#include "app/SystemRoot.h"
#include "app/WindowDescription.h"
#include "foundation/PathString.h"

namespace obrelle {

namespace {

const QString kSplitterKey = QStringLiteral("splitterSizes");
const QString kGeometryKey = QStringLiteral("windowGeometry");
const QString kDocksKey = QStringLiteral("windowDocks");

QString counted(std::size_t n, const char* word) {
  return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(word)).arg(n == 1 ? "" : "s");
}

// The keys of the selected files in the result: their canonical paths where the result has
// them under another name. A file of an archive is resolved at its unpacked copy and keyed by
// the name it is shown by.
std::vector<std::string> rootsOfSelection(const ShownWalk& result, const std::vector<std::string>& selected,
                                          const ArchiveNames& names) {
  std::vector<std::string> roots;
  for (const std::string& path : selected) {
    const std::string unpacked = names.unpackedPath(path);
    roots.push_back(result.file(path) ? path : names.shownAs(canonicalPathForPath(unpacked).value_or(unpacked)));
  }
  return roots;
}

}  // namespace

MainWindow::MainWindow(QObject* parent) : QObject(parent), window_(loadMainWindow()) {
  auto& splitter = *requiredChild<QSplitter>(window_.get(), "splitter");
  setUpPanes(splitter);
  inspections_ = new InspectionCoordinator(fileList_->model(), this);
  setUpStatusBar();
  // The Tab order ends with the architecture choice, after the status bar: from the filter's
  // toggles, Tab goes on to the views.
  QWidget::setTabOrder(cancelButton(), results_->architectureChoice());
  keepSizes(splitter);
  connectPanes();
  connectInspections();
  connectActions();
  // Last: a kept choice refilters, which needs the status bar and the panes connected.
  results_->showKeptSeverities();
}

MainWindow::~MainWindow() {
  inspections_->shutDown();
  // The window opens next time where and as large as the user left it.
  storedSettings()->setValue(kGeometryKey, window_->saveGeometry());
  storedSettings()->setValue(kDocksKey, window_->saveState());
  window_.reset();
}

// The file list over the results over the details, and the Problems list a dock under them.
// Each pane is made in the window, so that the Tab order follows the order they are made in.
void MainWindow::setUpPanes(QSplitter& splitter) {
  fileList_ = new FileListPane(&splitter);
  results_ = new ResultsPane(&splitter);
  detailsPane_ = new DetailsPane(&splitter);
  splitter.addWidget(fileList_);
  splitter.addWidget(results_);
  splitter.addWidget(detailsPane_);
  problemsPane_ = new ProblemsPane(window_.get());
  window_->addDockWidget(Qt::BottomDockWidgetArea, problemsPane_);
  // A few rows high, so the results keep their room; the user's own height is kept.
  window_->resizeDocks({problemsPane_}, {6 * problemsPane_->fontMetrics().height()}, Qt::Vertical);
}

void MainWindow::keepSizes(QSplitter& splitter) {
  const QByteArray kept = storedSettings()->value(kSplitterKey).toByteArray();
  if (!kept.isEmpty()) splitter.restoreState(kept);
  const QByteArray geometry = storedSettings()->value(kGeometryKey).toByteArray();
  if (!geometry.isEmpty()) window_->restoreGeometry(geometry);
  const QByteArray docks = storedSettings()->value(kDocksKey).toByteArray();
  if (!docks.isEmpty()) window_->restoreState(docks);
  connect(&splitter, &QSplitter::splitterMoved, this,
          [moved = &splitter] { storedSettings()->setValue(kSplitterKey, moved->saveState()); });
}

// The main executable and the findings counted on the left, an inspection's progress on
// the right.
void MainWindow::setUpStatusBar() {
  // Without a system root a system library that is not on this machine may be in the shared
  // cache or missing: that nothing checks them is said for as long as it is so.
  systemRootLabel_ = new QLabel(
      tr("System libraries are not checked: <a href=\"choose\">choose a system root\u2026</a>"), window_.get());
  systemRootLabel_->setObjectName(QStringLiteral("systemRootLabel"));
  systemRootLabel_->setTextFormat(Qt::RichText);
  systemRootLabel_->setToolTip(
      tr("A macOS SDK or a copy of a Mac's system volume to check system libraries against "
         "(File > System Root\u2026)"));
  systemRootLabel_->setContentsMargins(0, 0, 16, 0);
  connect(systemRootLabel_, &QLabel::linkActivated, this,
          [this] { runHandler([this] { chooseSystemRootFromDialog(); }); });
  window_->statusBar()->addPermanentWidget(systemRootLabel_);
  const auto showSystemRoot = [this] { systemRootLabel_->setVisible(!inspections_->systemRoot()); };
  showSystemRoot();
  connect(inspections_, &InspectionCoordinator::systemRootChanged, this, showSystemRoot);
  mainExecutableLabel_ = new QLabel(window_.get());
  mainExecutableLabel_->setObjectName(QStringLiteral("mainExecutableLabel"));
  mainExecutableLabel_->setContentsMargins(0, 0, 16, 0);  // apart from the counts beside it
  window_->statusBar()->addPermanentWidget(mainExecutableLabel_);
  mainExecutableLabel_->hide();
  countsLabel_ = new QLabel(window_.get());
  countsLabel_->setObjectName(QStringLiteral("countsLabel"));
  window_->statusBar()->addPermanentWidget(countsLabel_);
  progress_ = new InspectionProgress(*inspections_, *window_->statusBar());
  connect(progress_, &InspectionProgress::cancelClicked, this,
          [this] { runHandler([this] { inspections_->cancelAll(); }); });
  // A system root nobody chose is named, so that what it finds is no surprise.
  if (const auto sdk = systemRootFromXcrun())
    showMessage(tr("System root: %1 (from xcrun --show-sdk-path)").arg(displayString(*sdk)));
}

QProgressBar* MainWindow::progressBar() const { return progress_->progressBar(); }
QPushButton* MainWindow::cancelButton() const { return progress_->cancelButton(); }

void MainWindow::connectPanes() {
  connect(fileList_, &FileListPane::filesChosen, this,
          [this](const std::vector<std::string>& paths) { runHandler([&] { inspections_->addFiles(paths); }); });
  connect(fileList_, &FileListPane::folderContentsChosen, this,
          [this](const std::string& folder) { runHandler([&] { inspections_->addFolderContents(folder); }); });
  connect(fileList_, &FileListPane::reloadRequested, this,
          [this](const std::vector<std::string>& paths) { runHandler([&] { inspections_->reload(paths); }); });
  connect(fileList_, &FileListPane::selectionToShow, this, [this] { runHandler([this] { showSelection(false); }); });
  connect(fileList_, &FileListPane::failed, this, &MainWindow::presentError);
  // While the first files are inspected the list is empty still; the results say nothing while
  // it is empty, and whether the file selected is still being inspected.
  fileList_->setInspecting([this] { return inspections_->isBusy(); });
  connect(inspections_, &InspectionCoordinator::busyChanged, fileList_, &FileListPane::updateHint);
  results_->setListState([this] {
    if (fileList_->model().rowCount() == 0) return ResultsPane::ListState::Empty;
    return fileList_->isSelectionPending() ? ResultsPane::ListState::SelectionPending : ResultsPane::ListState::Listed;
  });
  connect(&fileList_->model(), &QAbstractItemModel::modelReset, results_, &ResultsPane::updateHints);

  connect(results_, &ResultsPane::currentRowChanged, this, [this] { runHandler([this] { updateDetails(); }); });
  connect(results_, &ResultsPane::filtered, this, [this] {
    runHandler([this] {
      updateCounts();
      updateDetails();
    });
  });
  connect(results_, &ResultsPane::ignoreRequested, this,
          [this](const std::string& code) { runHandler([&] { ignoreKindHere(code); }); });
  connect(results_, &ResultsPane::architectureChosen, this, [this](const std::optional<std::string>& architecture) {
    runHandler([&] { inspections_->setArchitecture(architecture); });
  });
  connect(results_, &ResultsPane::statusMessage, this, &MainWindow::showMessage);
  connect(results_, &ResultsPane::failed, this, &MainWindow::presentError);

  connect(detailsPane_, &DetailsPane::symbolsWanted, this, [this] { runHandler([this] { updateDetails(); }); });
  detailsPane_->setFileLocation(
      [this](const std::string& path) { return inspections_->archives().names().unpackedPath(path); });
  DetailsView* details = detailsPane_->details();
  details->setOpenLinks(false);
  connect(details, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (const std::string code = DetailsView::codeToIgnore(url); !code.empty())
      runHandler([&] { ignoreKindHere(code); });
    else if (const std::string file = DetailsView::fileToSelect(url); !file.empty())
      runHandler([&] { results_->selectFile(file); });
  });
  connect(problemsPane_, &ProblemsPane::problemChosen, this,
          [this](int row) { runHandler([&] { goToProblem(row); }); });

  for (QWidget* field : {static_cast<QWidget*>(results_->searchField()), static_cast<QWidget*>(details),
                         static_cast<QWidget*>(detailsPane_->symbols()->filterField())})
    field->installEventFilter(this);
  connect(new QShortcut(QKeySequence::Find, window_.get()), &QShortcut::activated, this, [this] {
    results_->searchField()->setFocus();
    results_->searchField()->selectAll();
  });
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), window_.get()), &QShortcut::activated, this,
          [this] { runHandler([this] { escapePressed(); }); });
}

void MainWindow::connectInspections() {
  connect(inspections_, &InspectionCoordinator::resultStored, fileList_, &FileListPane::scheduleRelist);
  connect(inspections_, &InspectionCoordinator::addEnded, this, [this](const std::vector<std::string>& select) {
    fileList_->flushRelist();
    fileList_->selectPaths(select);
  });
  connect(inspections_, &InspectionCoordinator::selectRequested, fileList_, &FileListPane::selectPaths);
  connect(inspections_, &InspectionCoordinator::reinspected, this, [this] {
    fileList_->relist();
    showSelection(true);
  });
  connect(inspections_, &InspectionCoordinator::resultReady, this,
          [this](const ShownWalkRef& result) { runHandler([&] { setResult(result); }); });
  connect(inspections_, &InspectionCoordinator::statusMessage, this, &MainWindow::showMessage);
  connect(inspections_, &InspectionCoordinator::failed, this, &MainWindow::presentError);
}

void MainWindow::connectActions() {
  const auto action = [this](const char* name) { return window_->findChild<QAction*>(name); };
  const auto connectAction = [this, &action](const char* name, auto handler) {
    if (QAction* found = action(name))
      connect(found, &QAction::triggered, this, [this, handler] { runHandler(handler); });
  };
  connectAction("addFilesAction", [this] { fileList_->addFilesFromDialog(); });
  connectAction("addFolderAction", [this] { fileList_->addFolderFromDialog(); });
  connectAction("addFolderContentsAction", [this] { fileList_->addFolderContentsFromDialog(); });
  connectAction("reloadAction", [this] { fileList_->reloadSelectedFiles(); });
  connectAction("exportReportAction", [this] { exportReportFromDialog(); });
  connectAction("systemRootAction", [this] { chooseSystemRootFromDialog(); });
  connectAction("forgetSystemRootAction", [this] { inspections_->setSystemRoot(std::nullopt); });
  auto* checkSignatures = requiredChild<QAction>(window_.get(), "checkSignaturesAction");
  checkSignatures->setChecked(signaturesChecked());
  results_->setSignatureColumnShown(signaturesChecked());
  auto* checkNotarization = requiredChild<QAction>(window_.get(), "checkNotarizationAction");
  connect(checkSignatures, &QAction::toggled, this, [this, checkNotarization](bool checked) {
    results_->setSignatureColumnShown(checked);
    checkNotarization->setEnabled(checked);  // judged from the signatures alone
    runHandler([&] { inspections_->setSignaturesChecked(checked); });
  });
  checkNotarization->setChecked(notarizationChecked());
  checkNotarization->setEnabled(signaturesChecked());
  connect(checkNotarization, &QAction::toggled, this,
          [this](bool checked) { runHandler([&] { inspections_->setNotarizationChecked(checked); }); });
  connectAction("copyAction", [this] { copySelection(); });
  connectAction("nextProblemAction", [this] { goToNextProblem(1); });
  connectAction("previousProblemAction", [this] { goToNextProblem(-1); });
  connectAction("expandAllAction", [this] { results_->expandAll(); });
  connectAction("collapseAllAction", [this] { results_->collapseAll(); });
  connectAction("aboutAction", [this] { orderFrontAboutPanel(window_.get()); });
  if (QAction* quit = action("quitAction"))
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  // A row's menu offers the menu's commands that apply to it.
  fileList_->setRowActions(action("copyAction"), action("reloadAction"));
  results_->setRowActions(action("copyAction"), action("expandAllAction"), action("collapseAllAction"));
}

void MainWindow::showSelection(bool force) {
  const std::vector<std::string> selected = fileList_->selectedPaths();
  // One file alone is its own walk: there is nothing to tell apart.
  const std::string main = selected.size() > 1 ? selected.front() : std::string();
  fileList_->model().setMainExecutable(main);
  mainExecutableLabel_->setVisible(!main.empty());
  mainExecutableLabel_->setText(main.empty() ? QString()
                                             : tr("main executable: %1").arg(displayString(lastPathComponent(main))));
  mainExecutableLabel_->setToolTip(main.empty() ? QString() : displayString(main));
  // "NAME — Obrelle" for the selection's first file, "Obrelle" for none.
  const QString application = QStringLiteral("Obrelle");
  window_->setWindowTitle(
      selected.empty() ? application
                       : tr("%1 \u2014 %2").arg(displayString(lastPathComponent(selected.front())), application));
  inspections_->showResultOf(selected, force);
}

void MainWindow::setResult(ShownWalkRef result, std::vector<std::string> roots) {
  if (roots.empty() && result)
    roots = rootsOfSelection(*result, fileList_->selectedPaths(), inspections_->archives().names());
  results_->setResult(result, roots, inspections_->architecture());
  problemsPane_->showResult(result, results_->mainExecutable());
}

void MainWindow::updateCounts() {
  if (!results_->outline().result()) {
    countsLabel_->clear();
    return;
  }
  const FindingCounts counts = results_->filter().shownFindingCounts();
  countsLabel_->setText(counted(counts.errors, key::kError) + QStringLiteral(", ") +
                        counted(counts.warnings, key::kWarning) + QStringLiteral(", ") +
                        counted(counts.comments, key::kComment) +
                        (counts.ignored > 0 ? tr(", %1 ignored").arg(counts.ignored) : QString()));
}

void MainWindow::updateDetails() { detailsPane_->showRow(results_->currentRow()); }

void MainWindow::goToProblem(int row) {
  const Problem* problem = problemsPane_->model().problemAt(row);
  if (problem == nullptr) return;
  if (!results_->selectEntry(problem->recordKey, problem->entryIndex))
    showMessage(tr("The row of this problem is hidden by the filter"));
}

void MainWindow::goToNextProblem(int step) {
  if (!problemsPane_->moveBy(step)) showMessage(tr("No problems"));
}

void MainWindow::copySelection() {
  QWidget* focus = window_->focusWidget();
  if (auto* field = qobject_cast<QLineEdit*>(focus)) return field->copy();
  if (auto* text = qobject_cast<QTextEdit*>(focus)) return text->copy();
  if (focus == fileList_->view()) return fileList_->copySelectedPaths();
  results_->copyRows(qobject_cast<QAbstractItemView*>(focus));
}

// A text field takes some of the menu's keys for its own editing (Ctrl+E moves to the end of
// the line where the keyboard scheme says so); the menu's shortcuts come first, so they work
// wherever the focus is.
bool MainWindow::isWindowShortcut(const QKeyEvent& event) const {
  const QKeySequence pressed(event.keyCombination());
  for (const QAction* action : window_->findChildren<QAction*>())
    for (const QKeySequence& shortcut : action->shortcuts())
      if (shortcut == pressed) return true;
  return pressed == QKeySequence(QKeySequence::Find);
}

void MainWindow::escapePressed() {
  QLineEdit* field = results_->searchField();
  if (window_->focusWidget() == field && !field->text().isEmpty())
    field->clear();
  else if (inspections_->isBusy())
    inspections_->cancelAll();
}

// The window watches the text fields: the filter, the details and the symbols' filter.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Left unaccepted, the key goes to the shortcut rather than to the field.
  if (event->type() == QEvent::ShortcutOverride && isWindowShortcut(*static_cast<QKeyEvent*>(event))) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// ---- Failures ----

void MainWindow::showMessage(const QString& message) { window_->statusBar()->showMessage(message); }

void MainWindow::presentError(const std::string& message) {
  // Written to stderr before the window is tested, so a failure is still reported there when
  // window_ is already null.
  std::fprintf(stderr, "obrelle: %s\n", message.c_str());
  std::fflush(stderr);
  if (window_ != nullptr) window_->statusBar()->showMessage(QString::fromStdString(message));
}

}  // namespace obrelle
