#include "app/Screenshot.h"

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QPixmap>
#include <QTableView>
#include <QTreeView>

#include <cstdio>

#include "app/Controller.h"
#include "app/MasterOutlineModel.h"

namespace obrelle {

void takeScreenshotAndQuit(Controller& controller, const QString& path) {
  if (controller.sourceView()->model()->rowCount() > 0) controller.sourceView()->selectRow(0);
  QTreeView* outline = controller.masterView();
  outline->expandAll();
  // The details pane shows the findings of the first library row that has an error.
  const QAbstractItemModel* model = outline->model();
  for (int row = 0; row < model->rowCount() && !outline->currentIndex().isValid(); ++row) {
    const QModelIndex file = model->index(row, 0);
    for (int i = 0; i < model->rowCount(file); ++i) {
      const QModelIndex library = model->index(i, 0, file);
      if (controller.outlineViewSeverityOfItem(outline, *MasterOutlineModel::itemOf(library)) == Severity::Error) {
        outline->setCurrentIndex(library);
        break;
      }
    }
  }
  QApplication::processEvents();
  if (!controller.window()->grab().save(path, "PNG")) {
    std::fprintf(stderr, "obrelle: could not write %s\n", path.toLocal8Bit().constData());
    QApplication::exit(1);
    return;
  }
  QApplication::quit();
}

}  // namespace obrelle
