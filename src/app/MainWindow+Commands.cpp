// The window's commands that write or ask first: the ignore rule, the export and the system
// root.
#include <QFileDialog>
#include <QMainWindow>

#include <algorithm>

#include "analysis/FindingIgnores.h"
#include "app/DisplayString.h"
#include "app/FileListPane.h"
#include "app/InspectionCoordinator.h"
#include "app/MainWindow.h"
#include "app/ResultItem.h"
#include "app/ResultsFilterModel.h"
#include "app/ResultsModel.h"
#include "app/ResultsPane.h"
#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

// What the findings of code on item are about: the library for a library's; for a file's,
// its own path and the libraries whose findings it repeats.
std::vector<std::string> subjectsOfFindings(const ResultItem& item, const ShownWalk& walk, const std::string& code) {
  if (item.library()) return {walk.keyOf(*item.library())};
  const std::vector<Finding>& findings = item.file()->findings;
  const std::vector<std::string> about = findingSubjectsOfFile(*item.file(), item.key(), walk.shownName());
  std::vector<std::string> subjects;
  for (const Severity severity : kFindingSeverities)
    for (std::size_t i = 0; i < findings.size(); ++i)
      if (findings[i].severity == severity && isCounted(findings[i]) && findings[i].code == code &&
          std::find(subjects.begin(), subjects.end(), about[i]) == subjects.end())
        subjects.push_back(about[i]);
  return subjects;
}

}  // namespace

void MainWindow::ignoreKindHere(const std::string& code) {
  const ResultItem* item = results_->currentOutlineItem();
  const std::vector<std::string> paths = fileList_->selectedPaths();
  const ShownWalkRef& walk = results_->outline().result();
  if (item == nullptr || !walk || paths.empty()) return;
  const std::string file = inspections_->ignoreFileFor(paths.front());
  std::vector<std::string> lines;
  for (const std::string& subject : subjectsOfFindings(*item, *walk, code)) {
    const std::string line = ignoreLineFor(code, subject, stringByDeletingLastPathComponent(file));
    if (line.empty())
      throw PlatformException("NSInvalidArgumentException", "no ignore line can name " + displayText(subject));
    lines.push_back(line);
  }
  if (lines.empty()) return;
  std::string why;
  for (const std::string& line : lines)
    if (!appendIgnoreLine(file, line, &why)) throw PlatformException("NSFileWriteUnknownError", why);
  // Said once the reload is over, so that the reload's own message does not replace it.
  inspections_->reload(fileList_->selectedPaths(),
                       tr("Added \u201C%1\u201D to %2")
                           .arg(displayString(componentsJoinedByString(lines, "\u201D, \u201C")), displayString(file)));
}

void MainWindow::exportReport(const std::string& path, ReportFormat format) const {
  const ShownWalkRef& result = results_->outline().result();
  if (!result) throw PlatformException("NSInvalidArgumentException", "nothing to export: select a file first");
  std::vector<std::string> program = fileList_->selectedPaths();
  // A result shown without a selection (set directly) is taken as its first file's program.
  if (program.empty() && !result->files().empty()) program = {result->files().begin()->first};
  if (program.empty()) throw PlatformException("NSInvalidArgumentException", "nothing to export: the result is empty");
  const ResultsFilterModel& filter = results_->filter();
  writeReport(filter.shownResult(), program, path, format,
              {filter.filterText(), filter.findingsOnly(), filter.shownSeverities().hiddenKeys()});
}

void MainWindow::exportReportFromDialog() {
  if (!results_->outline().result()) {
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

}  // namespace obrelle
