// The main window: the file list, the results outline with its filter, the details pane and
// the status bar, loaded from the window's description, and the menu commands. The models
// hold the data and the inspection coordinator runs the walks; this class connects them to
// the views and to the user.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/DetailsView.h"
#include "app/Failure.h"
#include "app/ReportExport.h"
#include "app/ResultsFilterModel.h"
#include "foundation/InfoValue.h"

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeView;

namespace obrelle {

class ColumnFitter;
class DependencyTreeFilterModel;
class DetailsPane;
class DependencyTreeModel;
class EmptyViewHint;
class FileListPane;
class InspectionCoordinator;
class InspectionProgress;
class ProblemsModel;
class ProblemsPane;
class ResultsModel;
class SymbolsView;

class MainWindow : public QObject {
  Q_OBJECT

 public:
  explicit MainWindow(QObject* parent = nullptr);
  // The inspections end first, then the window and its views, while their models are there.
  ~MainWindow() override;

  QMainWindow* window() const { return window_.get(); }
  FileListPane* fileList() const { return fileList_; }
  QTreeView* resultsView() const { return resultsView_; }
  // The Tree view: the same result as the dependency tree, on a tab beside the outline.
  QTreeView* treeView() const { return treeView_; }
  QTabWidget* resultsTabs() const { return resultsTabs_; }
  DetailsView* detailsView() const { return detailsView_; }
  SymbolsView* symbolsView() const { return symbolsView_; }
  QTabWidget* detailsTabs() const;
  QLineEdit* searchField() const { return searchField_; }
  QCheckBox* findingsOnlyToggle() const { return findingsOnlyToggle_; }
  // Errors, warnings, comments: whether their rows show.
  QCheckBox* severityToggle(Severity severity) const;
  QLabel* countsLabel() const { return countsLabel_; }
  // All architectures, or one of the main executable's slices, as obrelle-report's --arch.
  QComboBox* architectureChoice() const { return architectureChoice_; }
  // Says that system libraries are not checked, with a link that chooses a system root;
  // hidden while there is one.
  QLabel* systemRootLabel() const { return systemRootLabel_; }
  // Names the main executable while several files are selected; hidden otherwise.
  QLabel* mainExecutableLabel() const { return mainExecutableLabel_; }
  QProgressBar* progressBar() const;
  QPushButton* cancelButton() const;

  ResultsModel& results() const { return *results_; }
  ResultsFilterModel& filter() const { return *filter_; }
  DependencyTreeModel& tree() const { return *tree_; }
  InspectionCoordinator& inspections() const { return *inspections_; }

  // ---- The outline ----

  // Shows result (none: nothing), through the filter. roots are the keys of the files
  // inspected, the main executable first; none: those of the selected files.
  void setResult(InfoDictionaryRef result, std::vector<std::string> roots = {});
  // The fields say what the filter is, however it was set.
  void setFilter(const QString& text, bool findingsOnly);
  // Shows the rows of these severities only, and keeps the choice for the next run.
  void setShownSeverities(const ShownSeverities& severities);
  // Writes what the outline shows. Raises PlatformException when the file cannot be written
  // or nothing is shown.
  void exportReport(const std::string& path, ReportFormat format) const;

  // ---- The Tree view (MainWindow+Tree.cpp) ----

  // Shows the Tree view or the outline, and keeps the choice for the next run.
  void showTreeView(bool tree);
  // ---- The Problems list (MainWindow+Problems.cpp) ----

  QTreeView* problemsView() const;
  ProblemsModel& problems() const;
  // Shows the row of the Problems list's row in the view shown.
  void goToProblem(int row);
  // The problem step rows after the current one (before it, for a negative step), round the
  // end of the list, and its row.
  void goToNextProblem(int step);

  // What a right click on row of the outline or the Tree offers (none: the view's empty
  // part); the row becomes current first.
  std::unique_ptr<QMenu> contextMenuFor(QAbstractItemView& view, const QModelIndex& row);

  // Opens or closes every row of the view shown.
  void expandAll();
  void collapseAll();
  // The text selected in the field or pane that has the focus; else the paths of the rows
  // selected in the view that has it (the outline's when none has), one a line, onto the
  // clipboard.
  void copySelection();
  bool isTreeViewShown() const;
  // Makes the row of the file under key current in the view shown: its first place in the
  // tree, its top row in the outline. Answers whether there is one.
  bool selectFile(const std::string& key);
  // Makes the row of the tree model's index current in the Tree view and opens the rows above
  // it; answers false when the filter hides it.
  bool selectTreeRow(const QModelIndex& treeIndex);
  // Double-click: a row shown above goes to its first place in the tree, and a library
  // entry in the outline to its file's own row.
  void goToFileOfRow(const QModelIndex& index);

  // ---- Menu commands (MainWindow+Commands.cpp) ----

  // Accepts the findings of code on the current row's file from now on: a line in the ignore
  // file beside the main executable, then the selection inspected again.
  void ignoreKindHere(const std::string& code);
  void exportReportFromDialog();
  void chooseSystemRootFromDialog();
  void forgetSystemRoot();
  void showAbout();

  // ---- Failures that leave an event handler ----

  // Writes the failure to standard error and shows it in the status bar.
  void presentError(const std::string& message);
  // Runs one handler's work; an exception that would leave it is presented and dropped, so
  // the application goes on. Answers whether the work finished.
  template <typename Work>
  bool runHandler(Work&& work) {
    try {
      work();
      return true;
    } catch (...) {
      presentError(describeException(std::current_exception()));
      return false;
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setUpFileList();
  void findViews();
  void setUpSymbolsTab();
  void showSignatureColumn(bool shown);
  void setUpModels();
  void setUpStatusBar();
  void connectViews();
  void setUpTree();
  void keepSplitterSizes();
  // The keys of the selected files in the result: their canonical paths where the result has
  // them under another name.
  std::vector<std::string> rootsOfSelection(const InfoDictionary& result) const;
  // The current row of the view shown, as the details pane shows it.
  DetailsView::Row currentRow() const;
  void connectInspections();
  void connectActions();
  // The selection's result, its title and its main executable: the top row of a selection of
  // several is the walk's, bold in the list and named in the status bar.
  void showSelection(bool force);
  void setUpHints();
  void filterChanged();
  // Where the user is in the outline and the Tree: a file's key, and the row of a library
  // entry under it (-1: the file's own row) in the outline.
  struct ResultPlace {
    std::string outlineKey;
    int outlineEntry = -1;
    std::string treeKey;
  };
  ResultPlace resultPlace() const;
  // Makes the outline's row of the file under key current (its library entry at entry; -1
  // the file's own row); false when the outline does not show it.
  bool selectOutlineRow(const std::string& key, int entry);
  void setUpProblems();
  void setUpContextMenus();
  // What Copy and a right click take from a row of the outline or the Tree: where its file
  // is, the install name it is loaded by (a dynamic library's own), its findings as the
  // details pane words them, the key of its file; the outline's row, for its ignore rules.
  struct RowFacts {
    QString path;
    QString installName;
    QStringList findings;
    std::string fileKey;
    bool libraryRow = false;
    const InfoDictionary* outlineItem = nullptr;
  };
  RowFacts factsOfRow(const QAbstractItemView& view, const QModelIndex& row) const;
  void showProblems(const InfoDictionaryRef& result);
  // Makes the rows of place current again where the result still shows them.
  void returnTo(const ResultPlace& place);
  void setUpSeverityFilter();
  void setUpArchitectureChoice();
  // The choice offers the slices of the result's main executable, arm64 first.
  void updateArchitectureChoice(const InfoDictionaryRef& result);
  void updateCounts();
  void updateDetails();
  // Whether the key is one of the menu's shortcuts, or the filter's.
  bool isWindowShortcut(const QKeyEvent& event) const;
  void escapePressed();
  void showMessage(const QString& message);
  void updateSystemRootLabel();

  std::unique_ptr<QMainWindow> window_;
  FileListPane* fileList_ = nullptr;
  QTreeView* resultsView_ = nullptr;
  QTreeView* treeView_ = nullptr;
  ColumnFitter* resultsColumns_ = nullptr;  // children of their views
  ColumnFitter* treeColumns_ = nullptr;
  QTabWidget* resultsTabs_ = nullptr;
  DetailsView* detailsView_ = nullptr;
  // The details pane and the Symbols view share the pane under the results, as two tabs.
  DetailsPane* detailsTabs_ = nullptr;
  SymbolsView* symbolsView_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QCheckBox* findingsOnlyToggle_ = nullptr;
  QCheckBox* showErrorsToggle_ = nullptr;
  QCheckBox* showWarningsToggle_ = nullptr;
  QCheckBox* showCommentsToggle_ = nullptr;
  QLabel* countsLabel_ = nullptr;
  QComboBox* architectureChoice_ = nullptr;
  QLabel* systemRootLabel_ = nullptr;
  QLabel* mainExecutableLabel_ = nullptr;
  InspectionProgress* progress_ = nullptr;
  QTimer* filterTimer_ = nullptr;  // the pause in typing that the filter waits for
  EmptyViewHint* outlineHint_ = nullptr;
  ResultsModel* results_ = nullptr;
  ResultsFilterModel* filter_ = nullptr;
  DependencyTreeModel* tree_ = nullptr;
  DependencyTreeFilterModel* treeFilter_ = nullptr;
  ProblemsPane* problemsPane_ = nullptr;
  std::string mainExecutable_;  // the key of the result's main executable; empty for none
  InspectionCoordinator* inspections_ = nullptr;
};

}  // namespace obrelle
