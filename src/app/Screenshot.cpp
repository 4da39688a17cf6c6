#include "app/Screenshot.h"

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QPixmap>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include <cstdio>

#include "app/DependencyTreeModel.h"
#include "app/DetailsPane.h"
#include "app/FileListPane.h"
#include "app/MainWindow.h"
#include "app/ResultsModel.h"
#include "app/ResultsPane.h"
#include "app/Severity.h"

namespace obrelle {

namespace {

// The first row with an error, depth first: in the Tree view, the library that is missing
// however deep it is loaded.
QModelIndex firstErrorRow(const DependencyTreeModel& tree, const QModelIndex& parent = {}) {
  for (int row = 0; row < tree.rowCount(parent); ++row) {
    const QModelIndex index = tree.index(row, 0, parent);
    const DependencyTreeItem* item = tree.itemOf(index);
    if (item->entry() && worstSeverity(item->entry()->findings) == Severity::Error) return index;
    if (const QModelIndex below = firstErrorRow(tree, index); below.isValid()) return below;
  }
  return {};
}

}  // namespace

void takeScreenshotAndQuit(MainWindow& window, const QString& path) {
  if (window.fileList()->view()->model()->rowCount() > 0) window.fileList()->view()->selectRow(0);
  ResultsPane& results = *window.results();
  if (results.isTreeViewShown()) {
    // Selected, and so opened to, with its findings in the details pane.
    if (const QModelIndex missing = firstErrorRow(results.tree()); missing.isValid()) results.selectTreeRow(missing);
  }
  QTreeView* outline = results.outlineView();
  outline->expandAll();
  // With the Symbols tab shown, the main executable's own imports, the missing ones marked.
  if (window.detailsPane()->symbolsShown()) {
    outline->setCurrentIndex(outline->model()->index(0, 0));
    // Room for the symbols, from the file list.
    if (auto* splitter = window.window()->findChild<QSplitter*>(QStringLiteral("splitter")))
      splitter->setSizes({40, 250, 330});
  }
  // The details pane shows the findings of the first library row that has an error.
  const QAbstractItemModel* model = outline->model();
  for (int row = 0; row < model->rowCount() && !outline->currentIndex().isValid(); ++row) {
    const QModelIndex file = model->index(row, 0);
    for (int i = 0; i < model->rowCount(file); ++i) {
      const QModelIndex library = model->index(i, 0, file);
      const ResultItem* item = ResultsModel::itemOf(library);
      if (item && item->library() && worstSeverity(item->library()->findings) == Severity::Error) {
        outline->setCurrentIndex(library);
        break;
      }
    }
  }
  QApplication::processEvents();
  if (!window.window()->grab().save(path, "PNG")) {
    std::fprintf(stderr, "obrelle: could not write %s\n", path.toLocal8Bit().constData());
    QApplication::exit(1);
    return;
  }
  QApplication::quit();
}

}  // namespace obrelle
