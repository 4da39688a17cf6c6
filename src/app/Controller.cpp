#include "app/Controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QUiLoader>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#include "analysis/LibraryResolution.h"
#include "analysis/Loader.h"
#include "app/DetailsView.h"
#include "app/InspectionQueue.h"
#include "app/MachONames.h"
#include "app/MasterOutlineModel.h"
#include "app/PermissionsDelegate.h"
#include "app/SourceTableModel.h"
#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "foundation/PathString.h"
#include "foundation/String+CompareLastPathComponent.h"
#include "foundation/VornakPosixPermissionsFormatter.h"

namespace obrelle {

namespace {

constexpr const char* kPermissionsColumn = "attributes.NSFilePosixPermissions";

// Reads the window's description; it knows the details pane, a rich-text view of ours.
class WindowDescriptionLoader final : public QUiLoader {
 public:
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (className == QLatin1String("DetailsView")) {
      auto* view = new DetailsView(parent);
      view->setObjectName(name);
      return view;
    }
    return QUiLoader::createWidget(className, parent, name);
  }
};

template <typename Widget>
Widget* requiredChild(QWidget* window, const char* name) {
  auto* child = window->findChild<Widget*>(name);
  if (child == nullptr) throw InternalInconsistency(std::string("the main window has no ") + name);
  return child;
}

QStringList stringListProperty(const QObject* object, const char* name) {
  return object->property(name).toStringList();
}

bool isFilesColumn(std::string_view column) { return column == "path"; }

// A value's text as a tooltip shows it: a string as it is (not quoted, as it would be inside
// a collection), a dictionary in its text form.
// A string is a finding or a name, shown with stray bytes and controls escaped; anything else
// in its platform text form, whose line breaks are its layout.
std::string textOf(const InfoValue& value) {
  return value.string() ? displayText(*value.string()) : value.description();
}

// A file's attributes as a tooltip shows them: the permissions as ls writes them, with the
// octal number beside.
std::string attributesText(const InfoDictionary& attributes) {
  const InfoDictionaryRef shown = attributes.shallowCopy();
  if (const InfoValue* permissions = attributes.objectForKey("NSFilePosixPermissions");
      permissions && permissions->number()) {
    char octal[16];
    std::snprintf(octal, sizeof octal, "%04llo",
                  static_cast<unsigned long long>(permissions->number()->asUnsigned() & 07777));
    shown->setObject(VornakPosixPermissionsFormatter().stringForObjectValue(permissions) + " (" + octal + ")",
                     "NSFilePosixPermissions");
  }
  return shown->description();
}

// A tooltip's text: several findings one per line, in the order they were added.
std::string tipText(const InfoValue& tip) {
  if (const InfoArrayRef lines = tip.array()) {
    std::vector<std::string> texts;
    for (const InfoValue& line : *lines) texts.push_back(textOf(line));
    return componentsJoinedByString(texts, "\n");
  }
  return textOf(tip);
}

// A file's slices, "x86_64, arm64"; for a library that only some slices list, those ("arm64
// only"); none when the item names none.
std::optional<std::string> architecturesText(const InfoDictionary& item) {
  const bool onlySome = !item.contains("architectures");
  const InfoArrayRef names = item.arrayForKey(onlySome ? "onlyArchitectures" : "architectures");
  if (!names || names->empty()) return std::nullopt;
  std::vector<std::string> texts;
  for (const InfoValue& name : *names) texts.push_back(textOf(name));
  return componentsJoinedByString(texts, ", ") + (onlySome ? " only" : "");
}

}  // namespace

// The window comes from an interface description loaded at run time, not from code: its
// layout, menus and the outline's column key paths can change without touching this code.
Controller::Controller(QObject* parent) : QObject(parent), source_(InfoDictionary::make()) {
  QFile description(QStringLiteral(":/obrelle/MainWindow.ui"));
  if (!description.open(QIODevice::ReadOnly)) throw InternalInconsistency("the main window's description is missing");
  WindowDescriptionLoader loader;
  std::unique_ptr<QWidget> loaded(loader.load(&description));
  window_.reset(qobject_cast<QMainWindow*>(loaded.get()));
  if (window_ == nullptr)
    throw InternalInconsistency("the main window's description holds no main window: " +
                                loader.errorString().toStdString());
  loaded.release();  // window_ holds it now
  sourceView_ = requiredChild<QTableView>(window_.get(), "sourceView");
  masterView_ = requiredChild<QTreeView>(window_.get(), "masterView");
  detailsView_ = requiredChild<QTextBrowser>(window_.get(), "detailsView");
  searchField_ = requiredChild<QLineEdit>(window_.get(), "searchField");
  findingsOnlyToggle_ = requiredChild<QCheckBox>(window_.get(), "findingsOnlyToggle");

  // The connections the description implies: this controller is both views' data source
  // and delegate, and the handler of the menu commands.
  sourceModel_ = new SourceTableModel(*this, sourceView_, stringListProperty(sourceView_, "columnIdentifiers"),
                                      stringListProperty(sourceView_, "columnTitles"), this);
  sourceView_->setModel(sourceModel_);
  masterModel_ = new MasterOutlineModel(*this, masterView_, stringListProperty(masterView_, "columnIdentifiers"),
                                        stringListProperty(masterView_, "columnTitles"), this);
  masterView_->setModel(masterModel_);
  // The paths take what the other columns leave; those are fitted to their content.
  masterView_->header()->setStretchLastSection(false);
  masterView_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  sourceView_->horizontalHeader()->setStretchLastSection(true);

  inspections_ = new InspectionQueue(this);
  connect(inspections_, &InspectionQueue::busyChanged, this, [this](bool busy) { setInspectionsShown(busy); });

  // The status bar: the findings counted on the left, an inspection's progress on the right.
  countsLabel_ = new QLabel(window_.get());
  countsLabel_->setObjectName(QStringLiteral("countsLabel"));
  window_->statusBar()->addPermanentWidget(countsLabel_);
  progressLabel_ = new QLabel(window_.get());
  progressBar_ = new QProgressBar(window_.get());
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setMaximumWidth(220);
  progressBar_->setTextVisible(false);
  cancelButton_ = new QPushButton(tr("Cancel"), window_.get());
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setToolTip(tr("Stops the inspection; the files already done stay (Esc)"));
  for (QWidget* widget : {static_cast<QWidget*>(progressLabel_), static_cast<QWidget*>(progressBar_),
                          static_cast<QWidget*>(cancelButton_)}) {
    window_->statusBar()->addPermanentWidget(widget);
    widget->hide();
  }
  connect(cancelButton_, &QPushButton::clicked, this, [this] { runHandler([this] { cancelInspections(); }); });
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(150);
  connect(progressTimer_, &QTimer::timeout, this, [this] { updateProgress(); });
  sourceSyncTimer_ = new QTimer(this);
  sourceSyncTimer_->setSingleShot(true);
  sourceSyncTimer_->setInterval(100);
  connect(sourceSyncTimer_, &QTimer::timeout, this, [this] { runHandler([this] { syncSourceView(); }); });

  connect(sourceView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { runHandler([this] { tableViewSelectionDidChange(sourceView_); }); });
  connect(masterView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { runHandler([this] { updateDetails(); }); });
  connect(searchField_, &QLineEdit::textChanged, this,
          [this](const QString& text) { runHandler([&] { setOutlineFilter(text.toStdString(), findingsOnly_); }); });
  connect(findingsOnlyToggle_, &QCheckBox::toggled, this,
          [this](bool on) { runHandler([&] { setOutlineFilter(filterText_, on); }); });
  auto* findShortcut = new QShortcut(QKeySequence::Find, window_.get());
  connect(findShortcut, &QShortcut::activated, this, [this] {
    searchField_->setFocus();
    searchField_->selectAll();
  });
  auto* cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window_.get());
  connect(cancelShortcut, &QShortcut::activated, this, [this] {
    if (isInspecting()) runHandler([this] { cancelInspections(); });
  });
  sourceView_->installEventFilter(this);
  sourceView_->viewport()->installEventFilter(this);
  masterView_->installEventFilter(this);

  auto connectAction = [this](const char* name, auto handler) {
    if (auto* action = window_->findChild<QAction*>(name))
      connect(action, &QAction::triggered, this,
              [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
  };
  connectAction("addFilesAction", &Controller::addFilesFromDialog);
  connectAction("addFolderAction", &Controller::addFolderFromDialog);
  connectAction("addFolderContentsAction", &Controller::addFolderContentsFromDialog);
  connectAction("reloadAction", &Controller::reloadSelectedFiles);
  connectAction("exportReportAction", &Controller::exportReportFromDialog);
  connectAction("systemRootAction", &Controller::chooseSystemRootFromDialog);
  connectAction("forgetSystemRootAction", &Controller::forgetSystemRoot);
  if (auto* about = window_->findChild<QAction*>("aboutAction"))
    connect(about, &QAction::triggered, this, [this] { runHandler([this] { orderFrontAboutPanel(this); }); });
  if (auto* quit = window_->findChild<QAction*>("quitAction"))
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

  awakeFromNib();
}

// The inspection thread ends first, so that nothing it hands back meets a half-gone
// controller; then the window and its views, while everything they may still ask of this
// controller is there.
Controller::~Controller() {
  endInspections();
  window_.reset();
}

void Controller::awakeFromNib() {
  warningColor_ = QColor::fromRgbF(1.0f, 0.5f, 0.0f);
  errorColor_ = QColor::fromRgbF(1.0f, 0.0f, 0.0f);
  commentColor_ = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
  blackColor_ = QColor::fromRgbF(0.0f, 0.0f, 0.0f);

  source_ = InfoDictionary::make();

  if (const int column = masterModel_->columnWithIdentifier(kPermissionsColumn); column >= 0)
    masterView_->setItemDelegateForColumn(column, new PermissionsDelegate(masterView_));

  // Only the file list takes drops, and only of local files (its model decides).
  sourceView_->setDragDropMode(QAbstractItemView::DropOnly);
  sourceView_->setAcceptDrops(true);
  sourceView_->viewport()->setAcceptDrops(true);
  masterView_->setAcceptDrops(false);
  masterView_->viewport()->setAcceptDrops(false);
}

// ---- The file list and the master ----

InfoDictionaryRef Controller::getMasterInfoForPaths(const std::vector<std::string>& paths,
                                                    const WalkSettings& settings) {
  OBRELLE_PARAMETER_ASSERT(!paths.empty());
  return Loader::deepAnalysisOfObjectFiles(paths, settings);
}

WalkSettings Controller::walkSettings() const {
  WalkSettings settings;
  settings.systemRoot = systemRoot();
  return settings;
}

void Controller::removeSelectedFiles() {
  for (const std::string& path : selectedSourcePaths()) {
    source_->removeObjectForKey(path);
    sourceSeverities_.erase(path);
  }
  syncSourceView();
}

// A reload of the list keeps the selection (what is still listed of it), and the outline
// changes only when the selection did.
void Controller::syncSourceView() {
  std::vector<std::string> keys;
  keys.reserve(source_->size());
  for (const auto& entry : *source_) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());  // by character code, case-sensitive, as compare: does
  const std::vector<std::string> selected = selectedSourcePaths();
  const int scrolled = sourceView_->verticalScrollBar() ? sourceView_->verticalScrollBar()->value() : 0;
  {
    const QSignalBlocker quiet(sourceView_->selectionModel());
    sourceModel_->beginReload();
    sourceKeys_ = std::move(keys);
    sourceModel_->endReload();
    selectSourcePaths(selected);
  }
  if (sourceView_->verticalScrollBar()) sourceView_->verticalScrollBar()->setValue(scrolled);
  showSelection(false);
}

std::vector<std::string> Controller::selectedSourcePaths() const {
  QModelIndexList selected = sourceView_->selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::string> paths;
  for (const QModelIndex& index : selected) {
    const auto row = static_cast<std::size_t>(index.row());
    if (row < sourceKeys_.size()) paths.push_back(sourceKeys_[row]);
  }
  return paths;
}

void Controller::selectSourcePaths(const std::vector<std::string>& paths) {
  QItemSelection wanted;
  int first = -1;
  for (const std::string& path : paths) {
    const auto found = std::lower_bound(sourceKeys_.begin(), sourceKeys_.end(), path);
    if (found == sourceKeys_.end() || *found != path) continue;
    const int row = static_cast<int>(found - sourceKeys_.begin());
    const QModelIndex index = sourceModel_->index(row, 0);
    wanted.select(index, index);
    if (first < 0 || row < first) first = row;
  }
  QItemSelectionModel* selection = sourceView_->selectionModel();
  selection->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (first >= 0) selection->setCurrentIndex(sourceModel_->index(first, 0), QItemSelectionModel::NoUpdate);
}

void Controller::setMaster(InfoDictionaryRef master) {
  std::vector<std::string> keys;
  if (master) {
    for (const auto& entry : *master) {
      OBRELLE_PARAMETER_ASSERT(entry.second.isDictionary());
      keys.push_back(entry.first);
    }
    // Files with the same name stand next to each other in the order of their full paths,
    // so the outline looks the same every time it shows the same result.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return compareLastPathComponent(a, b) < 0; });
  }
  master_ = std::move(master);
  allMasterKeys_ = std::move(keys);
  applyFilter();
  fitColumnsToContents();
}

// ---- File list data source and delegate ----

// The rows count from the sorted keys, not from the dictionary they are sorted from: the two
// differ only between adding a file and the refresh that ends the drop, and a view must not
// see a row count change that its model did not announce, nor be handed a row past the end.
int Controller::numberOfRowsInTableView(const QAbstractItemView*) const { return static_cast<int>(sourceKeys_.size()); }

Severity Controller::tableViewSeverityForRow(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= sourceKeys_.size()) return Severity::None;
  const auto found = sourceSeverities_.find(sourceKeys_[static_cast<std::size_t>(row)]);
  return found == sourceSeverities_.end() ? Severity::None : found->second;
}

std::string Controller::tableViewObjectValueForTableColumn(const QAbstractItemView*, std::string_view column,
                                                           int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= sourceKeys_.size()) return {};
  const std::string& path = sourceKeys_[static_cast<std::size_t>(row)];
  return isFilesColumn(column) ? path : lastPathComponent(path);
}

Qt::DropAction Controller::tableViewValidateDrop(const QAbstractItemView*, const QMimeData*, int, DropOperation) const {
  return Qt::CopyAction;
}

bool Controller::tableViewAcceptDrop(const QAbstractItemView*, const QMimeData* info, int, DropOperation) {
  if (info != nullptr) addFiles(filenamesFromPasteboard(*info));
  return true;
}

void Controller::tableViewSelectionDidChange(const QObject* notificationObject) {
  if (notificationObject != sourceView_) return;
  showSelection(false);
}

std::vector<std::string> Controller::filenamesFromPasteboard(const QMimeData& data) {
  std::vector<std::string> paths;
  if (!data.hasUrls()) return paths;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

// ---- Keyboard ----

bool Controller::keyDown(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (event.key() != Qt::Key_Delete && event.key() != Qt::Key_Backspace) return false;
  deleteBackward(this);
  return true;
}

void Controller::deleteBackward(QObject*) {
  if (window_->focusWidget() == sourceView_) removeSelectedFiles();
}

bool Controller::eventFilter(QObject* watched, QEvent* event) {
  const bool onFileList = watched == sourceView_->viewport();
  switch (event->type()) {
    case QEvent::KeyPress:
      if (watched == sourceView_ || watched == masterView_) {
        bool used = false;
        runHandler([&] { used = keyDown(*static_cast<QKeyEvent*>(event)); });
        return used;
      }
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      // The model takes only copies. A file manager proposes a move for files on the same
      // disk; where a copy is allowed too, the proposal becomes a copy before the view asks
      // the model, so the dropped files always stay where they are.
      if (onFileList) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->possibleActions() & Qt::CopyAction) drop->setDropAction(Qt::CopyAction);
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// ---- Results outline data source and delegate ----

int Controller::outlineViewNumberOfChildrenOfItem(const QAbstractItemView*, const InfoDictionary* item) const {
  if (item == nullptr) return static_cast<int>(masterKeys_.size());
  if (outlineFilterIsActive()) {
    const auto shown = shownLibraries_.find(item);
    return shown == shownLibraries_.end() ? 0 : static_cast<int>(shown->second.size());
  }
  const InfoArrayRef libraries = item->arrayForKey("libraries");
  return libraries ? static_cast<int>(libraries->size()) : 0;
}

bool Controller::outlineViewIsItemExpandable(const QAbstractItemView* outlineView, const InfoDictionary* item) const {
  return outlineViewNumberOfChildrenOfItem(outlineView, item) != 0;
}

InfoDictionaryRef Controller::outlineViewChildOfItem(const QAbstractItemView*, int index,
                                                     const InfoDictionary* item) const {
  auto position = static_cast<std::size_t>(index);
  if (item == nullptr) {
    const InfoValue* record = master_ ? master_->objectForKey(masterKeys_.at(position)) : nullptr;
    OBRELLE_PARAMETER_ASSERT(record != nullptr && record->isDictionary());
    return record->dictionary();
  }
  if (outlineFilterIsActive()) {
    const auto shown = shownLibraries_.find(item);
    OBRELLE_PARAMETER_ASSERT(shown != shownLibraries_.end() && position < shown->second.size());
    position = shown->second[position];
  }
  const InfoArrayRef libraries = item->arrayForKey("libraries");
  OBRELLE_PARAMETER_ASSERT(libraries != nullptr && position < libraries->size());
  const InfoDictionaryRef entry = libraries->at(position).dictionary();
  OBRELLE_PARAMETER_ASSERT(entry != nullptr);
  return entry;
}

const InfoValue* Controller::outlineViewObjectValueForTableColumn(const QAbstractItemView*, std::string_view column,
                                                                  const InfoDictionary& item) const {
  return item.valueForKeyPath(column);
}

void Controller::outlineViewWillDisplayCell(const QAbstractItemView*, OutlineCell& cell, std::string_view,
                                            const InfoDictionary& item) const {
  cell.controlSize = OutlineCell::ControlSize::Small;
  // On the red and orange backgrounds the text takes a colour of its own that stays
  // readable: white on red, black on orange.
  if (itemValueForKey(item, "error")) {
    cell.drawsBackground = true;
    cell.backgroundColor = errorColor_;
    cell.textColor = QColor(Qt::white);
    return;
  }
  if (itemValueForKey(item, "warning")) {
    cell.drawsBackground = true;
    cell.backgroundColor = warningColor_;
    cell.textColor = blackColor_;
    return;
  }
  cell.textColor = itemValueForKey(item, "comment") ? commentColor_ : blackColor_;
  cell.drawsBackground = false;
}

std::optional<std::string> Controller::outlineViewToolTipForCell(const QAbstractItemView*, const OutlineCell&,
                                                                 std::string_view column,
                                                                 const InfoDictionary& item) const {
  std::vector<std::string> lines;
  const InfoValue* tip = nullptr;
  if (column.starts_with("attributes")) {
    if (const InfoDictionaryRef attributes = item.dictionaryForKey("attributes")) {
      lines.push_back(attributesText(*attributes));
      tip = itemValueForKey(item, "attributes");
    }
  }
  if (column.ends_with("path")) {
    tip = itemValueForKey(item, "header");
    if (tip != nullptr) lines.push_back(tipText(*tip));
  }
  const bool aboutTheFile = tip != nullptr;
  if (!aboutTheFile) {
    // A named number says which number it is.
    if (const InfoValue* number = item.valueForKeyPath(column);
        number && outlineViewDisplayNameForTableColumn(nullptr, column, item))
      lines.push_back(std::string(column == "header.cputype" ? "CPU type " : "file type ") + textOf(*number));
    tip = itemValueForKey(item, "error");
    if (tip == nullptr) tip = itemValueForKey(item, "warning");
    if (tip == nullptr) tip = itemValueForKey(item, "comment");
    if (tip != nullptr) lines.push_back(tipText(*tip));
    // A library row also says how the library was found, or where it was looked for.
    for (const std::string& note : resolutionNotes(item)) lines.push_back(displayText(note));
  }
  if (lines.empty()) return std::nullopt;
  return componentsJoinedByString(lines, "\n");
}

std::optional<std::string> Controller::outlineViewDisplayNameForTableColumn(const QAbstractItemView*,
                                                                            std::string_view column,
                                                                            const InfoDictionary& item) const {
  if (column == "architectures") return architecturesText(item);
  if (column != "header.cputype" && column != "header.filetype") return std::nullopt;
  const InfoDictionaryRef header = item.dictionaryForKey("header");
  const std::string* number = header ? header->stringForKey(column.substr(7)) : nullptr;
  if (number == nullptr) return std::nullopt;
  if (column == "header.filetype") return fileTypeName(*number);
  const std::string* subtype = header->stringForKey("cpusubtype");
  return cpuTypeName(*number, subtype ? std::string_view(*subtype) : std::string_view());
}

Severity Controller::outlineViewSeverityOfItem(const QAbstractItemView*, const InfoDictionary& item) const {
  return severityOfItem(item);
}

const InfoValue* Controller::itemValueForKey(const InfoDictionary& item, std::string_view key) const {
  return item.objectForKey(key);
}

// ---- Menu commands ----

void Controller::addFilesFromDialog() {
  const QStringList chosen = QFileDialog::getOpenFileNames(window_.get(), tr("Add Files"));
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(path.toStdString());
  if (!paths.empty()) addFiles(paths);
}

// Bundles are folders, which a file dialog for files won't choose.
void Controller::addFolderFromDialog() {
  const QString chosen =
      QFileDialog::getExistingDirectory(window_.get(), tr("Add Bundle or Folder"), QString(), QFileDialog::Options());
  if (!chosen.isEmpty()) addFiles({chosen.toStdString()});
}

// ---- Failures that leave an event handler ----

void Controller::presentError(const std::string& message) {
  std::fprintf(stderr, "obrelle: %s\n", message.c_str());
  std::fflush(stderr);
  if (window_ != nullptr) window_->statusBar()->showMessage(QString::fromStdString(message));
}

std::string Controller::describeException(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const PlatformException& e) {
    return e.name() + ": " + e.reason();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace obrelle
