// The file list as a pane of its own: it owns the list's view, from the pane's description
// (resources/FileListPane.ui), and its model; keeps the selection and the scrolling when the
// list is listed again; takes drops, as copies only; removes the selected files on Delete;
// and offers a row's menu and the commands that add files, from the file dialogs, or reload
// them. What to add or reload it hands to the window, which inspects.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Failure.h"

class QAction;
class QKeyEvent;
class QMenu;
class QTableView;
class QTimer;

namespace obrelle {

class EmptyViewHint;
class FileListModel;

class FileListPane : public QWidget {
  Q_OBJECT

 public:
  explicit FileListPane(QWidget* parent = nullptr);

  QTableView* view() const { return view_; }
  FileListModel& model() const { return *model_; }

  // The selected rows' paths, from the top.
  std::vector<std::string> selectedPaths() const;
  void selectPaths(const std::vector<std::string>& paths);
  // Whether the first file selected is still being inspected.
  bool isSelectionPending() const;
  void removeSelectedFiles();
  // The selected rows' paths onto the clipboard, one a line.
  void copySelectedPaths() const;
  // Lists the stored results again; the selection (what is still listed of it) and the
  // scrolling stay.
  void relist();
  // New results are listed within a moment: a folder of thousands of files is not sorted and
  // relisted once per file. flushRelist does what is scheduled at once.
  void scheduleRelist();
  void flushRelist();

  // Whether files are being inspected, which the empty list says; updateHint when it changes.
  void setInspecting(std::function<bool()> inspecting) { inspecting_ = std::move(inspecting); }
  void updateHint();

  // The window's Copy and Reload, offered by a row's menu (none: not offered).
  void setRowActions(QAction* copy, QAction* reload);
  // What a right click on row offers (none: the list's empty part, which offers nothing); the
  // row becomes current first.
  std::unique_ptr<QMenu> contextMenuFor(const QModelIndex& row);

  void addFilesFromDialog();
  void addFolderFromDialog();
  void addFolderContentsFromDialog();
  void reloadSelectedFiles();

 signals:
  // Files to add: chosen in a dialog or dropped on the list, in their order.
  void filesChosen(const std::vector<std::string>& paths);
  // A folder whose programs are to be added, each as a file of its own.
  void folderContentsChosen(const std::string& folder);
  void reloadRequested(const std::vector<std::string>& paths);
  // The selection changed, or the list was listed again, which may have changed what the
  // selected rows hold: what they select is to be shown.
  void selectionToShow();
  // A failure that left one of the pane's handlers, for the status bar.
  void failed(const std::string& message);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  template <typename Work>
  bool runHandler(Work&& work) {
    return obrelle::runHandler(work, [this](const std::string& message) { emit failed(message); });
  }
  // Delete and Backspace remove the selected files while the list has the focus; answers
  // whether the key was one of them.
  bool deleteKey(const QKeyEvent& event);

  QTableView* view_;
  FileListModel* model_ = nullptr;
  EmptyViewHint* hint_ = nullptr;
  QTimer* relistTimer_ = nullptr;
  QAction* copy_ = nullptr;
  QAction* reload_ = nullptr;
  std::function<bool()> inspecting_ = [] { return false; };
};

}  // namespace obrelle
