#include "app/Screenshot.h"

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QPixmap>
#include <QTableView>
#include <QTreeView>

#include <cstdio>

#include "app/MainWindow.h"
#include "app/ResultsModel.h"
#include "app/Severity.h"

namespace obrelle {

void takeScreenshotAndQuit(MainWindow& window, const QString& path) {
  if (window.fileListView()->model()->rowCount() > 0) window.fileListView()->selectRow(0);
  QTreeView* outline = window.resultsView();
  outline->expandAll();
  // The details pane shows the findings of the first library row that has an error.
  const QAbstractItemModel* model = outline->model();
  for (int row = 0; row < model->rowCount() && !outline->currentIndex().isValid(); ++row) {
    const QModelIndex file = model->index(row, 0);
    for (int i = 0; i < model->rowCount(file); ++i) {
      const QModelIndex library = model->index(i, 0, file);
      if (severityOfItem(*ResultsModel::recordOf(library)) == Severity::Error) {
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
