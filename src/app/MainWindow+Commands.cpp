// The menu commands that ask the user first: the file dialogs, the export, the system root
// and the about panel.
#include <QFileDialog>
#include <QMainWindow>
#include <QStatusBar>
#include <QTreeView>

#include "analysis/FindingIgnores.h"
#include "app/AboutCommand.h"
#include "app/DisplayString.h"
#include "app/InspectionCoordinator.h"
#include "app/MainWindow.h"
#include "app/ResultItem.h"
#include "app/ResultsModel.h"
#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "foundation/PathString.h"

namespace obrelle {

void MainWindow::addFilesFromDialog() {
  const QStringList chosen = QFileDialog::getOpenFileNames(window_.get(), tr("Add Files"));
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(path.toStdString());
  if (!paths.empty()) inspections_->addFiles(paths);
}

// Bundles are folders, which a file dialog for files won't choose.
void MainWindow::addFolderFromDialog() {
  const QString chosen =
      QFileDialog::getExistingDirectory(window_.get(), tr("Add Bundle or Folder"), QString(), QFileDialog::Options());
  if (!chosen.isEmpty()) inspections_->addFiles({chosen.toStdString()});
}

void MainWindow::addFolderContentsFromDialog() {
  const QString chosen = QFileDialog::getExistingDirectory(window_.get(), tr("Add Folder Contents"));
  if (!chosen.isEmpty()) inspections_->addFolderContents(chosen.toStdString());
}

void MainWindow::reloadSelectedFiles() { inspections_->reload(selectedPaths()); }

void MainWindow::ignoreKindHere(const std::string& code) {
  const QModelIndex current = resultsView_->currentIndex();
  const ResultItem* item = current.isValid() ? ResultsModel::itemOf(current) : nullptr;
  const std::vector<std::string> paths = selectedPaths();
  if (item == nullptr || paths.empty()) return;
  // Rules match the path of the file that carries the finding: a library entry's loader.
  const std::string& path = item->key().empty() && item->parent() ? item->parent()->key() : item->key();
  const std::string file = ignoreFileBeside(paths.front());
  const std::string line = ignoreLineFor(code, path, stringByDeletingLastPathComponent(file));
  if (line.empty())
    throw PlatformException("NSInvalidArgumentException", "no ignore line can name " + displayText(path));
  std::string why;
  if (!appendIgnoreLine(file, line, &why)) throw PlatformException("NSFileWriteUnknownError", why);
  reloadSelectedFiles();
  showMessage(tr("Added \u201C%1\u201D to %2").arg(displayString(line), displayString(file)));
}

void MainWindow::exportReportFromDialog() {
  if (!results_->result()) {
    showMessage(tr("Select a file first: the export writes what the outline shows"));
    return;
  }
  const QString json = tr("JSON (*.json)");
  const QString text = tr("Text (*.txt)");
  QString filter = json;
  const QString chosen = QFileDialog::getSaveFileName(window_.get(), tr("Export Report"), QStringLiteral("report.json"),
                                                      json + QStringLiteral(";;") + text, &filter);
  if (chosen.isEmpty()) return;
  exportReport(chosen.toStdString(), reportFormatFor(chosen, filter == text));
  showMessage(tr("Exported to %1").arg(chosen));
}

void MainWindow::chooseSystemRootFromDialog() {
  const std::optional<std::string> current = inspections_->systemRoot();
  const QString chosen = QFileDialog::getExistingDirectory(
      window_.get(), tr("System Root: a macOS SDK or a copy of a Mac's system volume"),
      current ? QString::fromStdString(*current) : QString());
  if (!chosen.isEmpty()) inspections_->setSystemRoot(chosen.toStdString());
}

void MainWindow::forgetSystemRoot() { inspections_->setSystemRoot(std::nullopt); }

void MainWindow::showAbout() { orderFrontAboutPanel(window_.get()); }

}  // namespace obrelle
