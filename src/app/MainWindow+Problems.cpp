// The Problems list's side of the window: choosing a problem in its pane shows its row in the
// outline or the Tree, and F8 / Shift+F8 go from one to the next from anywhere.
#include <QMainWindow>
#include <QTreeView>

#include "app/DependencyTreeFilterModel.h"
#include "app/DependencyTreeModel.h"
#include "app/DisplayString.h"
#include "app/MainWindow.h"
#include "app/ProblemsModel.h"
#include "app/ProblemsPane.h"
#include "app/ResultsFilterModel.h"
#include "app/ResultsModel.h"
#include "foundation/Records.h"

namespace obrelle {

void MainWindow::setUpProblems() {
  problemsPane_ = new ProblemsPane(window_.get());
  window_->addDockWidget(Qt::BottomDockWidgetArea, problemsPane_);
  // A few rows high, so the results keep their room; the user's own height is kept.
  window_->resizeDocks({problemsPane_}, {6 * problemsPane_->fontMetrics().height()}, Qt::Vertical);
  connect(problemsPane_, &ProblemsPane::problemChosen, this,
          [this](int row) { runHandler([&] { goToProblem(row); }); });
}

QTreeView* MainWindow::problemsView() const { return problemsPane_->view(); }
ProblemsModel& MainWindow::problems() const { return problemsPane_->model(); }

void MainWindow::showProblems(const InfoDictionaryRef& result) { problemsPane_->showResult(result, mainExecutable_); }

void MainWindow::goToProblem(int row) {
  const Problem* problem = problemsPane_->model().problemAt(row);
  if (problem == nullptr) return;
  bool shown = false;
  if (isTreeViewShown()) {
    QModelIndex place = tree_->indexOfKey(problem->recordKey);
    if (problem->entryIndex >= 0 && place.isValid()) {
      const DependencyTreeItem* file = tree_->itemOf(place);
      const InfoArrayRef libraries = file->record()->arrayForKey(key::kLibraries);
      const InfoDictionaryRef entry = libraries && problem->entryIndex < static_cast<int>(libraries->size())
                                          ? libraries->at(static_cast<std::size_t>(problem->entryIndex)).dictionary()
                                          : nullptr;
      for (int child = 0; child < file->childCount(); ++child)
        if (file->child(child)->entry() == entry) place = tree_->index(child, 0, place);
    }
    shown = selectTreeRow(place);
  } else {
    shown = selectOutlineRow(problem->recordKey, problem->entryIndex);
  }
  if (!shown) showMessage(tr("The row of this problem is hidden by the filter"));
}

void MainWindow::goToNextProblem(int step) {
  if (!problemsPane_->moveBy(step)) showMessage(tr("No problems"));
}

bool MainWindow::selectOutlineRow(const std::string& key, int entry) {
  for (int row = 0; row < results_->rowCount(); ++row) {
    QModelIndex place = results_->index(row, 0);
    if (ResultsModel::itemOf(place)->key() != key) continue;
    if (entry >= 0 && entry < results_->rowCount(place)) place = results_->index(entry, 0, place);
    const QModelIndex shown = filter_->mapFromSource(place);
    if (!shown.isValid()) return false;
    resultsView_->setCurrentIndex(shown);
    resultsView_->scrollTo(shown);  // which opens the rows above it
    return true;
  }
  return false;
}

}  // namespace obrelle
