#include "app/Screenshot.h"

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QPixmap>
#include <QTableView>
#include <QTreeView>

#include <cstdio>

#include "app/Controller.h"

namespace obrelle {

void takeScreenshotAndQuit(Controller& controller, const QString& path) {
  if (controller.sourceView()->model()->rowCount() > 0) controller.sourceView()->selectRow(0);
  QTreeView* outline = controller.masterView();
  outline->expandAll();
  for (int column = 0; column < outline->model()->columnCount(); ++column) outline->resizeColumnToContents(column);
  QApplication::processEvents();
  if (!controller.window()->grab().save(path, "PNG")) {
    std::fprintf(stderr, "obrelle: could not write %s\n", path.toLocal8Bit().constData());
    QApplication::exit(1);
    return;
  }
  QApplication::quit();
}

}  // namespace obrelle
