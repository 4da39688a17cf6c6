/*
 * Joins a table view to its FileListModel and turns what the user does there into signals. Drops
 * and the file dialogs both end in filesChosen, and the pane itself inspects nothing. Stored or
 * removed results reach the rows only through relist(), which keeps the selection and scroll
 * position; scheduleRelist() gathers many changes into one such call, and flushRelist() runs a
 * waiting one at once. The event filter handles the delete keys on the view and the drag events on
 * its viewport.
 */
#include "app/FileListPane.h"

#include <QAction>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>

#include "app/Clipboard.h"
#include "app/DisplayString.h"
#include "app/EmptyViewHint.h"
#include "app/FileListModel.h"
#include "app/WindowDescription.h"

namespace obrelle {

FileListPane::FileListPane(QWidget* parent)
    : QWidget(parent), view_(loadDescription<QTableView>("FileListPane", this)) {
  setObjectName(QStringLiteral("fileListPane"));
  fillPane(*this, *view_);
  // Made after the view, so that it outlives the view: children go in the order they came.
  model_ = new FileListModel(this);
  // The columns are read from properties that the view's description carries, so they can change
  // without touching this code.
  model_->setColumns(view_->property("columnIdentifiers").toStringList(),
                     view_->property("columnTitles").toStringList());
  view_->setModel(model_);
  view_->horizontalHeader()->setStretchLastSection(true);
  // Only the file list takes drops, and only of local files (its model decides).
  view_->setDragDropMode(QAbstractItemView::DropOnly);
  view_->setAcceptDrops(true);
  view_->viewport()->setAcceptDrops(true);

  connect(model_, &FileListModel::filesDropped, this, &FileListPane::filesChosen);
  // This has to follow setModel(), which gives the view a new selection model; a connection to the
  // earlier one would hear nothing.
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileListPane::selectionToShow);
  relistTimer_ = new QTimer(this);
  relistTimer_->setSingleShot(true);
  relistTimer_->setInterval(100);
  connect(relistTimer_, &QTimer::timeout, this, [this] { runHandler([this] { relist(); }); });
  // Both objects are watched because keys arrive at the view, whereas drags and drops arrive at
  // its viewport.
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);
  // While the first files are inspected the list is empty still: it says so rather than ask
  // for files.
  hint_ = new EmptyViewHint(
      *view_,
      [this] {
        // Already called while the hint is being constructed, as its constructor ends with
        // update() and the model has no rows yet.
        return inspecting_()
                   ? tr("Inspecting\u2026 the files appear here as they are done")
                   : tr("Drop Mach-O files, applications, frameworks or archives here, or use File > Add Files\u2026");
      },
      QStringLiteral("fileListHint"));
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    runHandler([&] {
      const std::unique_ptr<QMenu> menu = contextMenuFor(view_->indexAt(at));
      if (!menu->isEmpty()) menu->exec(view_->viewport()->mapToGlobal(at));
    });
  });
}

std::vector<std::string> FileListPane::selectedPaths() const {
  QModelIndexList selected = view_->selectionModel()->selectedRows();
  // The selection model promises no order, so the rows are sorted to give paths in the order they
  // are listed.
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::string> paths;
  for (const QModelIndex& index : selected) {
    const auto row = static_cast<std::size_t>(index.row());
    if (row < model_->paths().size()) paths.push_back(model_->paths()[row]);
  }
  return paths;
}

// Replaces the selection. Paths that are not listed are skipped, so a list of only such paths
// clears it.
void FileListPane::selectPaths(const std::vector<std::string>& paths) {
  QItemSelection wanted;
  int first = -1;
  for (const std::string& path : paths) {
    const int row = model_->rowOfPath(path);
    if (row < 0) continue;
    const QModelIndex index = model_->index(row, 0);
    wanted.select(index, index);
    if (first < 0 || row < first) first = row;
  }
  QItemSelectionModel* selection = view_->selectionModel();
  selection->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The topmost selected row becomes the current one for the keyboard; NoUpdate keeps this from
  // changing the selection just made.
  if (first >= 0) selection->setCurrentIndex(model_->index(first, 0), QItemSelectionModel::NoUpdate);
}

bool FileListPane::isSelectionPending() const {
  const QModelIndexList selected = view_->selectionModel()->selectedRows();
  return !selected.isEmpty() && model_->isPendingAt(selected.front().row());
}

void FileListPane::removeSelectedFiles() {
  model_->remove(selectedPaths());
  relist();
}

void FileListPane::copySelectedPaths() const {
  QStringList lines;
  for (const std::string& path : selectedPaths()) lines << displayString(path);
  copyLines(lines);
}

void FileListPane::relist() {
  // The selection is remembered by path, not by row, because rows shift: when "a" is added above a
  // selected "b", row 0 becomes row 1. The reset in the model would clear the selection and may
  // move the scroll bar, so both are saved before it.
  const std::vector<std::string> selected = selectedPaths();
  QScrollBar* scrollBar = view_->verticalScrollBar();
  const int scrolled = scrollBar ? scrollBar->value() : 0;
  {
    // Without the blocker, listeners would hear of the selection being rebuilt halfway. They get
    // one selectionToShow after the block instead, sent even when the selection is the same, since
    // the result behind it may be new.
    const QSignalBlocker quiet(view_->selectionModel());
    model_->relist();
    selectPaths(selected);
  }
  if (scrollBar) scrollBar->setValue(scrolled);
  emit selectionToShow();
}

void FileListPane::scheduleRelist() {
  // A running timer is not restarted, so a steady stream of results still shows about every 100 ms
  // instead of putting the relist off again and again.
  if (!relistTimer_->isActive()) relistTimer_->start();
}

// Does nothing unless a relist is waiting; stopping the timer first keeps the same relist from
// running twice.
void FileListPane::flushRelist() {
  if (!relistTimer_->isActive()) return;
  relistTimer_->stop();
  relist();
}

void FileListPane::updateHint() { hint_->update(); }

// The actions stay the caller's: a menu that is given an existing action does not take ownership
// of it. Either may be null and is then left out of the menu.
void FileListPane::setRowActions(QAction* copy, QAction* reload) {
  copy_ = copy;
  reload_ = reload;
}

std::unique_ptr<QMenu> FileListPane::contextMenuFor(const QModelIndex& row) {
  auto menu = std::make_unique<QMenu>();
  if (!row.isValid()) return menu;
  // A click on a row outside the selection moves to that row first, as the actions work on the
  // selection. A click inside a selection of several rows leaves it whole.
  if (!view_->selectionModel()->isSelected(row)) view_->setCurrentIndex(row);
  for (QAction* action : {copy_, reload_})
    if (action != nullptr) menu->addAction(action);
  menu->addAction(tr("&Remove From the List"), this, [this] { runHandler([this] { removeSelectedFiles(); }); });
  return menu;
}

void FileListPane::addFilesFromDialog() {
  // Mach-O files seldom have a name that says so; archives are known by their bytes, their
  // names only help the user find them.
  const QString filters = tr("Programs, libraries and archives (*)") + QStringLiteral(";;") +
                          tr("Archives (*.zip *.whl *.tar *.tar.gz *.tgz *.tar.xz *.txz *.tar.bz2 *.tbz2 *.pkg)");
  const QStringList chosen = QFileDialog::getOpenFileNames(window(), tr("Add Files"), QString(), filters);
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(path.toStdString());
  // A cancelled dialog returns an empty list, and nothing is emitted.
  if (!paths.empty()) emit filesChosen(paths);
}

// Bundles are folders, which a file dialog for files won't choose.
void FileListPane::addFolderFromDialog() {
  const QString chosen =
      QFileDialog::getExistingDirectory(window(), tr("Add Bundle or Folder"), QString(), QFileDialog::Options());
  if (!chosen.isEmpty()) emit filesChosen({chosen.toStdString()});
}

void FileListPane::addFolderContentsFromDialog() {
  const QString chosen = QFileDialog::getExistingDirectory(window(), tr("Add Folder Contents"));
  if (!chosen.isEmpty()) emit folderContentsChosen(chosen.toStdString());
}

void FileListPane::reloadSelectedFiles() { emit reloadRequested(selectedPaths()); }

// Answers whether the key is used up. Delete and Backspace count with or without Shift, but not
// with Control, Alt or Meta, which are left to other shortcuts. The files are removed only when
// the view itself has the focus, yet the key is used up either way.
bool FileListPane::deleteKey(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (event.key() != Qt::Key_Delete && event.key() != Qt::Key_Backspace) return false;
  if (window()->focusWidget() == view_) removeSelectedFiles();
  return true;
}

bool FileListPane::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (watched == view_) {
        // Stays false if deleteKey() throws, and the key then goes on to the view as usual.
        bool used = false;
        runHandler([&] { used = deleteKey(*static_cast<QKeyEvent*>(event)); });
        return used;
      }
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      // The model takes only copies. A file manager proposes a move for files on the same
      // disk; where a copy is allowed too, the proposal becomes a copy before the view asks
      // the model, so the dropped files always stay where they are.
      if (watched == view_->viewport()) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->possibleActions() & Qt::CopyAction) drop->setDropAction(Qt::CopyAction);
      }
      // Drag events are only adjusted, not consumed: they fall through to the base class so that
      // the view still handles them.
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace obrelle
