// The file list's side of the window: the selection, relisting, the Delete key and drops.
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include "app/DetailsView.h"
#include "app/DisplayString.h"
#include "app/FileListModel.h"
#include "app/InspectionCoordinator.h"
#include "app/MainWindow.h"
#include "app/SymbolsView.h"
#include "foundation/PathString.h"

namespace obrelle {

std::vector<std::string> MainWindow::selectedPaths() const {
  QModelIndexList selected = fileListView_->selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::string> paths;
  for (const QModelIndex& index : selected) {
    const auto row = static_cast<std::size_t>(index.row());
    if (row < files_->paths().size()) paths.push_back(files_->paths()[row]);
  }
  return paths;
}

void MainWindow::selectPaths(const std::vector<std::string>& paths) {
  QItemSelection wanted;
  int first = -1;
  for (const std::string& path : paths) {
    const int row = files_->rowOfPath(path);
    if (row < 0) continue;
    const QModelIndex index = files_->index(row, 0);
    wanted.select(index, index);
    if (first < 0 || row < first) first = row;
  }
  QItemSelectionModel* selection = fileListView_->selectionModel();
  selection->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (first >= 0) selection->setCurrentIndex(files_->index(first, 0), QItemSelectionModel::NoUpdate);
}

void MainWindow::removeSelectedFiles() {
  files_->remove(selectedPaths());
  relist();
}

void MainWindow::relist() {
  const std::vector<std::string> selected = selectedPaths();
  QScrollBar* scrollBar = fileListView_->verticalScrollBar();
  const int scrolled = scrollBar ? scrollBar->value() : 0;
  {
    const QSignalBlocker quiet(fileListView_->selectionModel());
    files_->relist();
    selectPaths(selected);
  }
  if (scrollBar) scrollBar->setValue(scrolled);
  showSelection(false);
}

void MainWindow::selectionChanged() { showSelection(false); }

void MainWindow::showSelection(bool force) {
  const std::vector<std::string> selected = selectedPaths();
  markMainExecutable(selected);
  showTitle(selected);
  inspections_->showResultOf(selected, force);
}

void MainWindow::showTitle(const std::vector<std::string>& selected) {
  const QString application = QStringLiteral("Obrelle");
  window_->setWindowTitle(
      selected.empty() ? application
                       : tr("%1 \u2014 %2").arg(displayString(lastPathComponent(selected.front())), application));
}

void MainWindow::markMainExecutable(const std::vector<std::string>& selected) {
  // One file alone is its own walk: there is nothing to tell apart.
  const std::string main = selected.size() > 1 ? selected.front() : std::string();
  files_->setMainExecutable(main);
  mainExecutableLabel_->setVisible(!main.empty());
  mainExecutableLabel_->setText(main.empty() ? QString()
                                             : tr("main executable: %1").arg(displayString(lastPathComponent(main))));
  mainExecutableLabel_->setToolTip(main.empty() ? QString() : displayString(main));
}

void MainWindow::scheduleRelist() {
  if (!relistTimer_->isActive()) relistTimer_->start();
}

void MainWindow::flushRelist() {
  if (!relistTimer_->isActive()) return;
  relistTimer_->stop();
  relist();
}

bool MainWindow::deleteKey(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (event.key() != Qt::Key_Delete && event.key() != Qt::Key_Backspace) return false;
  if (window_->focusWidget() == fileListView_) removeSelectedFiles();
  return true;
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
      if (watched == fileListView_ || watched == resultsView_) {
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
      if (watched == fileListView_->viewport()) {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->possibleActions() & Qt::CopyAction) drop->setDropAction(Qt::CopyAction);
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace obrelle
