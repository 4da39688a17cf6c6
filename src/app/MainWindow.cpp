#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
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
  setUpModels();
  setUpTree();
  setUpProblems();
  keepSplitterSizes();
  inspections_ = new InspectionCoordinator(*files_, this);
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

void MainWindow::findViews() {
  fileListView_ = requiredChild<QTableView>(window_.get(), "fileListView");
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
  files_ = new FileListModel(this);
  files_->setColumns(stringListProperty(fileListView_, "columnIdentifiers"),
                     stringListProperty(fileListView_, "columnTitles"));
  fileListView_->setModel(files_);
  results_ = new ResultsModel(stringListProperty(resultsView_, "columnIdentifiers"),
                              stringListProperty(resultsView_, "columnTitles"), this);
  filter_ = new ResultsFilterModel(this);
  filter_->setSourceModel(results_);
  resultsView_->setModel(filter_);
  // The paths take what the other columns leave; those are fitted to their content.
  resultsView_->header()->setStretchLastSection(false);
  resultsView_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  resultsColumns_ = new ColumnFitter(*resultsView_, [this] { return results_->columnWithIdentifier("id"); });
  fileListView_->horizontalHeader()->setStretchLastSection(true);
  // The severity icons' own size, whatever the style's default, and rows that fit them.
  resultsView_->setIconSize(QSize(kSeverityIconSize, kSeverityIconSize));
  resultsView_->setItemDelegate(new IconRowDelegate(resultsView_));
  if (const int column = results_->columnWithIdentifier("path"); column >= 0)
    resultsView_->setItemDelegateForColumn(column, new PathDelegate(resultsView_));
  if (const int column = results_->columnWithIdentifier(kPermissionsColumn); column >= 0)
    resultsView_->setItemDelegateForColumn(column, new PermissionsDelegate(resultsView_));

  // Only the file list takes drops, and only of local files (its model decides).
  fileListView_->setDragDropMode(QAbstractItemView::DropOnly);
  fileListView_->setAcceptDrops(true);
  fileListView_->viewport()->setAcceptDrops(true);
  resultsView_->setAcceptDrops(false);
  resultsView_->viewport()->setAcceptDrops(false);
}

// What to do, over the views while they are empty.
void MainWindow::setUpHints() {
  // While the first files are inspected the list is empty still: it says so rather than ask
  // for files.
  fileListHint_ = new EmptyViewHint(
      *fileListView_,
      [this] {
        return inspections_->isBusy()
                   ? tr("Inspecting\u2026 the files appear here as they are done")
                   : tr("Drop Mach-O files, applications, frameworks or archives here, or use File > Add Files\u2026");
      },
      QStringLiteral("fileListHint"));
  connect(inspections_, &InspectionCoordinator::busyChanged, fileListHint_, &EmptyViewHint::update);
  // The results' hint, the same in both views.
  const auto resultsHint = [this]() -> QString {
    if (files_->rowCount() == 0) return {};
    if (!results_->result()) {
      const QModelIndexList selected = fileListView_->selectionModel()->selectedRows();
      if (!selected.isEmpty() && files_->isPendingAt(selected.front().row()))
        return tr("Being inspected\u2026 its libraries show here once it is done");
      return tr("Select a file above to see every library it loads");
    }
    return filter_->isActive() ? tr("No row matches the filter") : QString();
  };
  outlineHint_ = new EmptyViewHint(*resultsView_, resultsHint, QStringLiteral("outlineHint"));
  auto* treeHint = new EmptyViewHint(*treeView_, resultsHint, QStringLiteral("treeHint"));
  // The results' hints follow the file list too: they say nothing while the list is empty.
  connect(files_, &QAbstractItemModel::modelReset, outlineHint_, &EmptyViewHint::update);
  connect(files_, &QAbstractItemModel::modelReset, treeHint, &EmptyViewHint::update);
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
  connect(files_, &FileListModel::filesDropped, this,
          [this](const std::vector<std::string>& paths) { runHandler([&] { inspections_->addFiles(paths); }); });
  connect(fileListView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { runHandler([this] { selectionChanged(); }); });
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
  fileListView_->installEventFilter(this);
  searchField_->installEventFilter(this);
  detailsView_->installEventFilter(this);
  fileListView_->viewport()->installEventFilter(this);
  resultsView_->installEventFilter(this);
}

void MainWindow::connectInspections() {
  relistTimer_ = new QTimer(this);
  relistTimer_->setSingleShot(true);
  relistTimer_->setInterval(100);
  connect(relistTimer_, &QTimer::timeout, this, [this] { runHandler([this] { relist(); }); });
  connect(inspections_, &InspectionCoordinator::resultStored, this, &MainWindow::scheduleRelist);
  connect(inspections_, &InspectionCoordinator::addEnded, this, [this](const std::vector<std::string>& select) {
    flushRelist();
    selectPaths(select);
  });
  connect(inspections_, &InspectionCoordinator::selectRequested, this, &MainWindow::selectPaths);
  connect(inspections_, &InspectionCoordinator::reinspected, this, [this] {
    relist();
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
  connectAction("addFilesAction", &MainWindow::addFilesFromDialog);
  connectAction("addFolderAction", &MainWindow::addFolderFromDialog);
  connectAction("addFolderContentsAction", &MainWindow::addFolderContentsFromDialog);
  connectAction("reloadAction", &MainWindow::reloadSelectedFiles);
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
