// The results as a pane of its own: the filter's row (the text, "Only rows with findings",
// the severities shown, the architecture checked) over two tabs, the outline and the Tree,
// each a view of the same result. The pane owns both views, from the pane's description
// (resources/ResultsPane.ui), their models and the filter, keeps their columns fitted,
// opens what a filter leaves, goes from a row to its file's row, and offers a row's menu.
// What it cannot do itself (an ignore rule, another architecture) it asks of the window.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ShownWalk.h"
#include "app/DetailsView.h"
#include "app/Failure.h"
#include "app/ResultsFilterModel.h"

class QAbstractItemView;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTimer;
class QTreeView;

namespace obrelle {

class ColumnFitter;
class EmptyViewHint;
class DependencyTreeFilterModel;
class DependencyTreeModel;
class ResultItem;
class ResultsModel;

class ResultsPane : public QWidget {
  Q_OBJECT

 public:
  explicit ResultsPane(QWidget* parent = nullptr);

  QTreeView* outlineView() const { return outlineView_; }
  // The Tree view: the same result as the dependency tree, on a tab beside the outline.
  QTreeView* treeView() const { return treeView_; }
  QTabWidget* tabs() const { return tabs_; }
  QLineEdit* searchField() const { return searchField_; }
  QCheckBox* findingsOnlyToggle() const { return findingsOnlyToggle_; }
  // Errors, warnings, comments: whether their rows show.
  QCheckBox* severityToggle(Severity severity) const;
  // All architectures, or one of the main executable's slices, as obrelle-report's --arch.
  QComboBox* architectureChoice() const { return architectureChoice_; }

  ResultsModel& outline() const { return *outline_; }
  ResultsFilterModel& filter() const { return *filter_; }
  DependencyTreeModel& tree() const { return *tree_; }

  // Shows result (none: nothing), through the filter; roots are the keys of the files
  // inspected, the main executable first. The architecture choice offers the main
  // executable's slices, with architecture (none: all) chosen.
  void setResult(ShownWalkRef result, const std::vector<std::string>& roots,
                 const std::optional<std::string>& architecture);
  // The key of the result's main executable; empty for none.
  const std::string& mainExecutable() const { return mainExecutable_; }
  // The fields say what the filter is, however it was set.
  void setFilter(const QString& text, bool findingsOnly);
  // Shows the rows of these severities only, and keeps the choice for the next run.
  void setShownSeverities(const ShownSeverities& severities);
  // The severities shown in the last run; a change refilters.
  void showKeptSeverities();
  // The Signature column has something to show only while signatures are checked.
  void setSignatureColumnShown(bool shown);

  // Shows the Tree view or the outline, and keeps the choice for the next run.
  void showTreeView(bool tree);
  bool isTreeViewShown() const;
  // Opens or closes every row of the view shown.
  void expandAll();
  void collapseAll();

  // The current row of the view shown, as the details pane shows it.
  DetailsView::Row currentRow() const;
  // The outline's current row; none when there is none.
  const ResultItem* currentOutlineItem() const;
  // Makes the row of the file under key current in the view shown: its first place in the
  // tree, its top row in the outline. Answers whether there is one.
  bool selectFile(const std::string& key);
  // Makes the row of the file under key current in the view shown, or the row of its library
  // entry at entry (-1: the file's own row); false when the filter hides it.
  bool selectEntry(const std::string& key, int entry);
  // Makes the row of the tree model's index current in the Tree view and opens the rows above
  // it; answers false when the filter hides it.
  bool selectTreeRow(const QModelIndex& treeIndex);
  // Double-click: a row shown above goes to its first place in the tree, and a library
  // entry in the outline to its file's own row.
  void goToFileOfRow(const QModelIndex& index);

  // The window's Copy, Expand All and Collapse All, offered by a row's menu (none: not
  // offered).
  void setRowActions(QAction* copy, QAction* expandAll, QAction* collapseAll);
  // What a right click on row of the outline or the Tree offers (none: the view's empty
  // part); the row becomes current first.
  std::unique_ptr<QMenu> contextMenuFor(QAbstractItemView& view, const QModelIndex& row);
  // The rows selected in view (the current one when none is; the view shown's when view is
  // none) onto the clipboard: for a row of the results, where its file is, then its findings;
  // for any other row, its text.
  void copyRows(QAbstractItemView* view) const;

  // What the file list holds, which the empty views say something about: nothing while the
  // list is empty, whose own hint says what to do, and whether the file selected is still
  // being inspected. updateHints when it changes.
  enum class ListState { Empty, SelectionPending, Listed };
  void setListState(std::function<ListState()> state) { listState_ = std::move(state); }
  void updateHints();

 signals:
  // The current row of the view shown changed, or the view shown did.
  void currentRowChanged();
  // What the filter shows changed: its counts, and maybe the current row.
  void filtered();
  // "Ignore … Here" was chosen in a row's menu.
  void ignoreRequested(const std::string& code);
  // Another architecture was chosen (none: all).
  void architectureChosen(const std::optional<std::string>& architecture);
  void statusMessage(const QString& message);
  // A failure that left one of the pane's handlers, for the status bar.
  void failed(const std::string& message);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  template <typename Work>
  bool runHandler(Work&& work) {
    return obrelle::runHandler(work, [this](const std::string& message) { emit failed(message); });
  }
  void setUpOutline();
  void setUpTree();
  void setUpFilter();
  void setUpArchitectureChoice();
  void setUpHints();
  void setUpContextMenus();
  // The choice offers the slices of the result's main executable, arm64 first.
  void updateArchitectureChoice(const ShownWalkRef& result, const std::optional<std::string>& chosen);
  // What a filter leaves is meant to be seen: its files open, in the tree too.
  void filterChanged();
  // Where the user is in the outline and the Tree: a file's key, and the row of a library
  // entry under it (-1: the file's own row) in the outline.
  struct ResultPlace {
    std::string outlineKey;
    int outlineEntry = -1;
    std::string treeKey;
  };
  ResultPlace resultPlace() const;
  // Makes the rows of place current again where the result still shows them.
  void returnTo(const ResultPlace& place);
  // Makes the outline's row of the file under key current (its library entry at entry; -1
  // the file's own row); false when the outline does not show it.
  bool selectOutlineRow(const std::string& key, int entry);
  // What Copy and a right click take from a row of the outline or the Tree: where its file
  // is, the install name it is loaded by (a dynamic library's own), its findings as the
  // details pane words them, the key of its file; the outline row's findings, for its ignore
  // rules.
  struct RowFacts {
    QString path;
    QString installName;
    QStringList findings;
    std::string fileKey;
    bool libraryRow = false;
    const std::vector<Finding>* outlineFindings = nullptr;
  };
  RowFacts factsOfRow(const QAbstractItemView& view, const QModelIndex& row) const;

  QWidget* panel_;  // what the description holds: the filter's row and the tabs
  QTreeView* outlineView_ = nullptr;
  QTreeView* treeView_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QCheckBox* findingsOnlyToggle_ = nullptr;
  QCheckBox* showErrorsToggle_ = nullptr;
  QCheckBox* showWarningsToggle_ = nullptr;
  QCheckBox* showCommentsToggle_ = nullptr;
  QComboBox* architectureChoice_ = nullptr;
  QTimer* filterTimer_ = nullptr;           // the pause in typing that the filter waits for
  ColumnFitter* outlineColumns_ = nullptr;  // children of their views
  ColumnFitter* treeColumns_ = nullptr;
  EmptyViewHint* outlineHint_ = nullptr;
  EmptyViewHint* treeHint_ = nullptr;
  ResultsModel* outline_ = nullptr;
  ResultsFilterModel* filter_ = nullptr;
  DependencyTreeModel* tree_ = nullptr;
  DependencyTreeFilterModel* treeFilter_ = nullptr;
  QAction* copy_ = nullptr;
  QAction* expandAll_ = nullptr;
  QAction* collapseAll_ = nullptr;
  std::function<ListState()> listState_ = [] { return ListState::Empty; };
  std::string mainExecutable_;  // the key of the result's main executable; empty for none
};

}  // namespace obrelle
