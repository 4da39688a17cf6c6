// The menu commands that ask the user first: the file dialogs, the export, the system root
// and the about panel.
#include <QFileDialog>
#include <QMainWindow>
#include <QStatusBar>

#include "app/AboutCommand.h"
#include "app/InspectionCoordinator.h"
#include "app/MainWindow.h"
#include "app/ResultsModel.h"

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
