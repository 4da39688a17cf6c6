// What a right click on a row offers: the menu's own actions that apply to it, and for a
// row of the results the way to its file's row and the ignore rule of each kind it holds.
#include <QAbstractItemView>
#include <QMainWindow>
#include <QMenu>
#include <QTableView>
#include <QTreeView>

#include "app/DependencyTreeFilterModel.h"
#include "app/DependencyTreeModel.h"
#include "app/MainWindow.h"
#include "app/ResultsModel.h"
#include "foundation/Records.h"

namespace obrelle {

void MainWindow::setUpContextMenus() {
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(fileListView_), static_cast<QAbstractItemView*>(resultsView_),
        static_cast<QAbstractItemView*>(treeView_)}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      runHandler([&] {
        const std::unique_ptr<QMenu> menu = contextMenuFor(*view, view->indexAt(at));
        if (!menu->isEmpty()) menu->exec(view->viewport()->mapToGlobal(at));
      });
    });
  }
}

std::unique_ptr<QMenu> MainWindow::contextMenuFor(QAbstractItemView& view, const QModelIndex& row) {
  auto menu = std::make_unique<QMenu>();
  auto add = [&](const char* name) {
    if (auto* action = window_->findChild<QAction*>(name)) menu->addAction(action);
  };
  if (row.isValid() && !view.selectionModel()->isSelected(row)) view.setCurrentIndex(row);
  if (&view == fileListView_) {
    if (row.isValid()) {
      add("copyAction");
      add("reloadAction");
      menu->addAction(tr("&Remove From the List"), this, [this] { runHandler([this] { removeSelectedFiles(); }); });
    }
    return menu;
  }
  if (row.isValid()) {
    add("copyAction");
    const bool libraryRow = &view == resultsView_
                                ? ResultsModel::itemOf(row) && ResultsModel::itemOf(row)->key().empty()
                                : row.parent().isValid();
    if (libraryRow)
      menu->addAction(tr("&Go to Its File"), this, [this, row] { runHandler([&] { goToFileOfRow(row); }); });
    // The outline's rows: an ignore rule for each kind of finding the row holds.
    if (const InfoDictionary* item = &view == resultsView_ ? ResultsModel::recordOf(row) : nullptr) {
      bool first = true;
      for (const Severity severity : kFindingSeverities)
        for (const Finding& finding : findingsOf(*item, severity)) {
          if (finding.code.empty()) continue;
          if (first) menu->addSeparator();
          first = false;
          menu->addAction(tr("Ignore \u201C%1\u201D Here").arg(QString::fromStdString(finding.code)), this,
                          [this, code = finding.code] { runHandler([&] { ignoreKindHere(code); }); });
        }
    }
    menu->addSeparator();
  }
  add("expandAllAction");
  add("collapseAllAction");
  return menu;
}

}  // namespace obrelle
