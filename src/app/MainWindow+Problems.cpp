// The Problems list's side of the window: a dock under the results that lists each error and
// warning once, the worst first; choosing one shows its row in the outline or the Tree, and
// F8 / Shift+F8 go from one to the next from anywhere.
#include <QDockWidget>
#include <QHeaderView>
#include <QMainWindow>
#include <QTreeView>

#include "app/DependencyTreeFilterModel.h"
#include "app/DependencyTreeModel.h"
#include "app/DisplayString.h"
#include "app/MainWindow.h"
#include "app/ProblemsModel.h"
#include "app/ResultsFilterModel.h"
#include "app/ResultsModel.h"
#include "app/Severity.h"
#include "foundation/Records.h"

namespace obrelle {

void MainWindow::setUpProblems() {
  problems_ = new ProblemsModel(this);
  problemsView_ = new QTreeView;
  problemsView_->setObjectName(QStringLiteral("problemsView"));
  problemsView_->setModel(problems_);
  problemsView_->setRootIsDecorated(false);
  problemsView_->setUniformRowHeights(true);
  problemsView_->setAllColumnsShowFocus(true);
  problemsView_->setIconSize(QSize(kSeverityIconSize, kSeverityIconSize));
  problemsView_->header()->setStretchLastSection(true);
  problemsDock_ = new QDockWidget(tr("Problems"), window_.get());
  problemsDock_->setObjectName(QStringLiteral("problemsDock"));
  problemsDock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  problemsDock_->setWidget(problemsView_);
  window_->addDockWidget(Qt::BottomDockWidgetArea, problemsDock_);
  // A few rows high, so the results keep their room; the user's own height is kept.
  window_->resizeDocks({problemsDock_}, {6 * problemsView_->fontMetrics().height()}, Qt::Vertical);
  // A click, Return or a move with the keys shows the problem's row.
  connect(problemsView_, &QAbstractItemView::activated, this,
          [this](const QModelIndex& index) { runHandler([&] { goToProblem(index.row()); }); });
  connect(problemsView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) runHandler([&] { goToProblem(current.row()); });
          });
}

void MainWindow::showProblems(const InfoDictionaryRef& result) {
  problems_->setResult(result, mainExecutable_);
  problemsView_->resizeColumnToContents(ProblemsModel::CodeColumn);
  problemsView_->resizeColumnToContents(ProblemsModel::SubjectColumn);
  const int count = problems_->rowCount();
  problemsDock_->setWindowTitle(count == 0 ? tr("Problems") : tr("Problems (%1)").arg(count));
}

void MainWindow::goToProblem(int row) {
  const Problem* problem = problems_->problemAt(row);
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
  const int count = problems_->rowCount();
  if (count == 0) {
    showMessage(tr("No problems"));
    return;
  }
  const QModelIndex current = problemsView_->currentIndex();
  const int from = current.isValid() ? current.row() : (step > 0 ? -1 : count);
  const int row = ((from + step) % count + count) % count;
  const QModelIndex next = problems_->index(row, 0);
  if (next == current) return goToProblem(row);
  problemsView_->setCurrentIndex(next);  // which shows its row
  problemsView_->scrollTo(next);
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
