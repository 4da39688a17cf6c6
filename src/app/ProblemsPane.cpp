/*
 * Shows a result's problems in a flat list and turns the ways of picking one into the signal
 * problemChosen. showResult refills the model, then fits the columns and the title to it. moveBy
 * changes the view's current row, and the selection model's signal passes that row on.
 */
#include "app/ProblemsPane.h"

#include <QHeaderView>
#include <QTreeView>

#include "app/ProblemsModel.h"
#include "app/Severity.h"

namespace obrelle {

ProblemsPane::ProblemsPane(QWidget* parent)
    : QDockWidget(tr("Problems"), parent), model_(new ProblemsModel(this)), view_(new QTreeView(this)) {
  setObjectName(QStringLiteral("problemsDock"));
  setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  view_->setObjectName(QStringLiteral("problemsView"));
  view_->setModel(model_);
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setAllColumnsShowFocus(true);
  view_->setIconSize(QSize(kSeverityIconSize, kSeverityIconSize));
  view_->header()->setStretchLastSection(true);
  setWidget(view_);
  connect(view_, &QAbstractItemView::activated, this,
          [this](const QModelIndex& index) { emit problemChosen(index.row()); });
  // setModel gives the view its selection model, so this connection has to follow it. The current
  // row can also become none, which is not a choice.
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    if (current.isValid()) emit problemChosen(current.row());
  });
}

void ProblemsPane::showResult(const ShownWalkRef& result, const std::string& mainExecutable) {
  model_->setResult(result, mainExecutable);
  view_->resizeColumnToContents(ProblemsModel::CodeColumn);
  view_->resizeColumnToContents(ProblemsModel::SubjectColumn);
  const int count = model_->rowCount();
  setWindowTitle(count == 0 ? tr("Problems") : tr("Problems (%1)").arg(count));
}

bool ProblemsPane::moveBy(int step) {
  const int count = model_->rowCount();
  if (count == 0) return false;
  const QModelIndex current = view_->currentIndex();
  // With no current row the count starts just outside the list, so a step of 1 gives row 0 and -1
  // the last row. A remainder keeps its sign in C++: in a list of 5, -1 from row 0 gives -1 % 5 =
  // -1, and adding 5 makes it row 4.
  const int from = current.isValid() ? current.row() : (step > 0 ? -1 : count);
  const QModelIndex next = model_->index(((from + step) % count + count) % count, 0);
  // The same row again is chosen again: its row in the results may have been left since.
  if (next == current)
    emit problemChosen(next.row());
  else
    view_->setCurrentIndex(next);
  view_->scrollTo(next);
  return true;
}

}  // namespace obrelle
