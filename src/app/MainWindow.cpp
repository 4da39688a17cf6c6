#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

#include "app/ColumnWidths.h"
#include "app/DetailsPane.h"
#include "app/DetailsView.h"
#include "app/DisplayString.h"
#include "app/EmptyViewHint.h"
#include "app/FileListModel.h"
#include "app/FileListPane.h"
#include "app/IconRowDelegate.h"
#include "app/InspectionCoordinator.h"
#include "app/InspectionProgress.h"
#include "app/PathDelegate.h"
#include "app/PermissionsDelegate.h"
#include "app/ResultsFilterModel.h"
#include "app/ResultsModel.h"
#include "app/Severity.h"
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
constexpr const char* kPermissionsColumn = "attributes.NSFilePosixPermissions";

QStringList stringListProperty(const QObject* object, const char* name) {
  return object->property(name).toStringList();
}

}  // namespace

MainWindow::MainWindow(QObject* parent) : QObject(parent), window_(loadMainWindow()) {
  findViews();
  setUpSymbolsTab();
  setUpFileList();
  setUpModels();
  setUpTree();
  setUpProblems();
  keepSplitterSizes();
  inspections_ = new InspectionCoordinator(fileList_->model(), this);
  setUpStatusBar();
  connectViews();
  connectInspections();
  connectActions();
  setUpHints();
  setUpArchitectureChoice();
  setUpContextMenus();
  // Last: a kept choice refilters, which needs the status bar and the views.
  setUpSeverityFilter();
}

MainWindow::~MainWindow() {
  inspections_->shutDown();
  // The window opens next time where and as large as the user left it.
  storedSettings()->setValue(kGeometryKey, window_->saveGeometry());
  storedSettings()->setValue(kDocksKey, window_->saveState());
  window_.reset();
}

// The window's size and the sizes of the file list, the results and the details pane, as the
// user left them.
void MainWindow::keepSplitterSizes() {
  auto* splitter = requiredChild<QSplitter>(window_.get(), "splitter");
  const QByteArray kept = storedSettings()->value(kSplitterKey).toByteArray();
  if (!kept.isEmpty()) splitter->restoreState(kept);
  const QByteArray geometry = storedSettings()->value(kGeometryKey).toByteArray();
  if (!geometry.isEmpty()) window_->restoreGeometry(geometry);
  const QByteArray docks = storedSettings()->value(kDocksKey).toByteArray();
  if (!docks.isEmpty()) window_->restoreState(docks);
  connect(splitter, &QSplitter::splitterMoved, this,
          [splitter] { storedSettings()->setValue(kSplitterKey, splitter->saveState()); });
}

// The details pane from the window's description becomes the first tab of a pane that adds
// the Symbols view beside it, where the details pane stood in the splitter.
void MainWindow::setUpSymbolsTab() {
  auto* splitter = requiredChild<QSplitter>(window_.get(), "splitter");
  const int place = splitter->indexOf(detailsView_);
  detailsTabs_ = new DetailsPane(detailsView_);
  symbolsView_ = detailsTabs_->symbols();
  splitter->insertWidget(place, detailsTabs_);
  connect(detailsTabs_, &DetailsPane::symbolsWanted, this, [this] { runHandler([this] { updateDetails(); }); });
  detailsTabs_->setFileLocation(
      [this](const std::string& path) { return inspections_->archives().names().unpackedPath(path); });
  symbolsView_->filterField()->installEventFilter(this);
}

QTabWidget* MainWindow::detailsTabs() const { return detailsTabs_; }

// The list from the window's description becomes a pane that owns it, where it stood in the
// splitter. Made in the same window, the list keeps its place in the Tab order.
void MainWindow::setUpFileList() {
  auto* splitter = requiredChild<QSplitter>(window_.get(), "splitter");
  auto* view = requiredChild<QTableView>(window_.get(), "fileListView");
  const int place = splitter->indexOf(view);
  fileList_ = new FileListPane(view, splitter);
  splitter->insertWidget(place, fileList_);
  fileList_->setInspecting([this] { return inspections_->isBusy(); });
  fileList_->setRowActions(window_->findChild<QAction*>("copyAction"), window_->findChild<QAction*>("reloadAction"));
  connect(fileList_, &FileListPane::filesChosen, this,
          [this](const std::vector<std::string>& paths) { runHandler([&] { inspections_->addFiles(paths); }); });
  connect(fileList_, &FileListPane::folderContentsChosen, this,
          [this](const std::string& folder) { runHandler([&] { inspections_->addFolderContents(folder); }); });
  connect(fileList_, &FileListPane::reloadRequested, this,
          [this](const std::vector<std::string>& paths) { runHandler([&] { inspections_->reload(paths); }); });
  connect(fileList_, &FileListPane::selectionToShow, this, [this] { runHandler([this] { showSelection(false); }); });
  connect(fileList_, &FileListPane::failed, this, &MainWindow::presentError);
}

void MainWindow::findViews() {
  resultsView_ = requiredChild<QTreeView>(window_.get(), "resultsView");
  detailsView_ = requiredChild<DetailsView>(window_.get(), "detailsView");
  searchField_ = requiredChild<QLineEdit>(window_.get(), "searchField");
  findingsOnlyToggle_ = requiredChild<QCheckBox>(window_.get(), "findingsOnlyToggle");
  showErrorsToggle_ = requiredChild<QCheckBox>(window_.get(), "showErrorsToggle");
  showWarningsToggle_ = requiredChild<QCheckBox>(window_.get(), "showWarningsToggle");
  showCommentsToggle_ = requiredChild<QCheckBox>(window_.get(), "showCommentsToggle");
}

// The views' column key paths and titles come from the window's description.
void MainWindow::setUpModels() {
  results_ = new ResultsModel(stringListProperty(resultsView_, "columnIdentifiers"),
                              stringListProperty(resultsView_, "columnTitles"), this);
  filter_ = new ResultsFilterModel(this);
  filter_->setSourceModel(results_);
  resultsView_->setModel(filter_);
  // The paths take what the other columns leave; those are fitted to their content.
  resultsView_->header()->setStretchLastSection(false);
  resultsView_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  resultsColumns_ = new ColumnFitter(*resultsView_, [this] { return results_->columnWithIdentifier("id"); });
  // The severity icons' own size, whatever the style's default, and rows that fit them.
  resultsView_->setIconSize(QSize(kSeverityIconSize, kSeverityIconSize));
  resultsView_->setItemDelegate(new IconRowDelegate(resultsView_));
  if (const int column = results_->columnWithIdentifier("path"); column >= 0)
    resultsView_->setItemDelegateForColumn(column, new PathDelegate(resultsView_));
  if (const int column = results_->columnWithIdentifier(kPermissionsColumn); column >= 0)
    resultsView_->setItemDelegateForColumn(column, new PermissionsDelegate(resultsView_));

  // Only the file list takes drops.
  resultsView_->setAcceptDrops(false);
  resultsView_->viewport()->setAcceptDrops(false);
}

// What to do, over the views while they are empty.
void MainWindow::setUpHints() {
  connect(inspections_, &InspectionCoordinator::busyChanged, fileList_, &FileListPane::updateHint);
  // The results' hint, the same in both views.
  const auto resultsHint = [this]() -> QString {
    if (fileList_->model().rowCount() == 0) return {};
    if (!results_->result()) {
      if (fileList_->isSelectionPending()) return tr("Being inspected\u2026 its libraries show here once it is done");
      return tr("Select a file above to see every library it loads");
    }
    return filter_->isActive() ? tr("No row matches the filter") : QString();
  };
  outlineHint_ = new EmptyViewHint(*resultsView_, resultsHint, QStringLiteral("outlineHint"));
  auto* treeHint = new EmptyViewHint(*treeView_, resultsHint, QStringLiteral("treeHint"));
  // The results' hints follow the file list too: they say nothing while the list is empty.
  connect(&fileList_->model(), &QAbstractItemModel::modelReset, outlineHint_, &EmptyViewHint::update);
  connect(&fileList_->model(), &QAbstractItemModel::modelReset, treeHint, &EmptyViewHint::update);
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
  updateSystemRootLabel();
  connect(inspections_, &InspectionCoordinator::systemRootChanged, this, &MainWindow::updateSystemRootLabel);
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

void MainWindow::updateSystemRootLabel() { systemRootLabel_->setVisible(!inspections_->systemRoot()); }

QProgressBar* MainWindow::progressBar() const { return progress_->progressBar(); }
QPushButton* MainWindow::cancelButton() const { return progress_->cancelButton(); }

void MainWindow::connectViews() {
  connect(resultsView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { runHandler([this] { updateDetails(); }); });
  detailsView_->setOpenLinks(false);
  connect(detailsView_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    if (const std::string code = DetailsView::codeToIgnore(url); !code.empty())
      runHandler([&] { ignoreKindHere(code); });
    else if (const std::string file = DetailsView::fileToSelect(url); !file.empty())
      runHandler([&] { selectFile(file); });
  });
  // The filter follows a pause in typing, not each key: a word typed into a thousand rows is
  // filtered once. Emptied, the field shows every row at once.
  filterTimer_ = new QTimer(this);
  filterTimer_->setSingleShot(true);
  filterTimer_->setInterval(150);
  connect(filterTimer_, &QTimer::timeout, this,
          [this] { runHandler([&] { setFilter(searchField_->text(), findingsOnlyToggle_->isChecked()); }); });
  connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!text.isEmpty()) return filterTimer_->start();
    filterTimer_->stop();
    runHandler([&] { setFilter(text, findingsOnlyToggle_->isChecked()); });
  });
  connect(findingsOnlyToggle_, &QCheckBox::toggled, this, [this](bool on) {
    filterTimer_->stop();
    runHandler([&] { setFilter(searchField_->text(), on); });
  });
  connect(new QShortcut(QKeySequence::Find, window_.get()), &QShortcut::activated, this, [this] {
    searchField_->setFocus();
    searchField_->selectAll();
  });
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), window_.get()), &QShortcut::activated, this,
          [this] { runHandler([this] { escapePressed(); }); });
  searchField_->installEventFilter(this);
  detailsView_->installEventFilter(this);
  resultsView_->installEventFilter(this);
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
          [this](const InfoDictionaryRef& result) { runHandler([&] { setResult(result); }); });
  connect(inspections_, &InspectionCoordinator::statusMessage, this, &MainWindow::showMessage);
  connect(inspections_, &InspectionCoordinator::failed, this, &MainWindow::presentError);
}

void MainWindow::connectActions() {
  auto connectAction = [this](const char* name, void (MainWindow::*handler)()) {
    if (auto* action = window_->findChild<QAction*>(name))
      connect(action, &QAction::triggered, this,
              [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
  };
  auto connectListAction = [this](const char* name, void (FileListPane::*handler)()) {
    if (auto* action = window_->findChild<QAction*>(name))
      connect(action, &QAction::triggered, this,
              [this, handler] { runHandler([this, handler] { (fileList_->*handler)(); }); });
  };
  connectListAction("addFilesAction", &FileListPane::addFilesFromDialog);
  connectListAction("addFolderAction", &FileListPane::addFolderFromDialog);
  connectListAction("addFolderContentsAction", &FileListPane::addFolderContentsFromDialog);
  connectListAction("reloadAction", &FileListPane::reloadSelectedFiles);
  connectAction("exportReportAction", &MainWindow::exportReportFromDialog);
  connectAction("systemRootAction", &MainWindow::chooseSystemRootFromDialog);
  connectAction("forgetSystemRootAction", &MainWindow::forgetSystemRoot);
  auto* checkSignatures = requiredChild<QAction>(window_.get(), "checkSignaturesAction");
  checkSignatures->setChecked(signaturesChecked());
  showSignatureColumn(signaturesChecked());
  auto* checkNotarization = requiredChild<QAction>(window_.get(), "checkNotarizationAction");
  connect(checkSignatures, &QAction::toggled, this, [this, checkNotarization](bool checked) {
    showSignatureColumn(checked);
    checkNotarization->setEnabled(checked);  // judged from the signatures alone
    runHandler([&] { inspections_->setSignaturesChecked(checked); });
  });
  checkNotarization->setChecked(notarizationChecked());
  checkNotarization->setEnabled(signaturesChecked());
  connect(checkNotarization, &QAction::toggled, this,
          [this](bool checked) { runHandler([&] { inspections_->setNotarizationChecked(checked); }); });
  connectAction("copyAction", &MainWindow::copySelection);
  if (auto* next = window_->findChild<QAction*>("nextProblemAction"))
    connect(next, &QAction::triggered, this, [this] { runHandler([this] { goToNextProblem(1); }); });
  if (auto* previous = window_->findChild<QAction*>("previousProblemAction"))
    connect(previous, &QAction::triggered, this, [this] { runHandler([this] { goToNextProblem(-1); }); });
  connectAction("expandAllAction", &MainWindow::expandAll);
  connectAction("collapseAllAction", &MainWindow::collapseAll);
  connectAction("aboutAction", &MainWindow::showAbout);
  if (auto* quit = window_->findChild<QAction*>("quitAction"))
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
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

// Esc empties the filter first; only with nothing to empty does it stop the walk.
void MainWindow::escapePressed() {
  if (window_->focusWidget() == searchField_ && !searchField_->text().isEmpty())
    searchField_->clear();
  else if (inspections_->isBusy())
    inspections_->cancelAll();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Left unaccepted, the key goes to the shortcut rather than to the field.
      if ((watched == searchField_ || watched == detailsView_ || watched == symbolsView_->filterField()) &&
          isWindowShortcut(*static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return true;
      }
      break;
    case QEvent::KeyPress:
      // Return does for the current row what a double-click does.
      if (watched == treeView_ || watched == resultsView_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* view = static_cast<QTreeView*>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && view->currentIndex().isValid()) {
          runHandler([&] { goToFileOfRow(view->currentIndex()); });
          return true;
        }
      }
      // Delete and Backspace remove files from the file list only.
      if (watched == resultsView_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        if (key->key() != Qt::Key_Delete && key->key() != Qt::Key_Backspace) return false;
        if (window_->focusWidget() == fileList_->view()) runHandler([this] { fileList_->removeSelectedFiles(); });
        return true;
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// The Signature column has something to show only while signatures are checked; the paths
// have its room otherwise.
void MainWindow::showSignatureColumn(bool shown) {
  if (const int column = results_->columnWithIdentifier("signature.summary"); column >= 0)
    resultsView_->setColumnHidden(column, !shown);
}

// ---- Failures ----

void MainWindow::showMessage(const QString& message) { window_->statusBar()->showMessage(message); }

void MainWindow::presentError(const std::string& message) {
  std::fprintf(stderr, "obrelle: %s\n", message.c_str());
  std::fflush(stderr);
  if (window_ != nullptr) window_->statusBar()->showMessage(QString::fromStdString(message));
}

}  // namespace obrelle
