// The main window, loaded from the window's description: four panes that own their views (the
// file list, the results, the details under them and the Problems list), the status bar, and
// the menu commands. The panes show and the inspection coordinator runs the walks; this class
// connects them to one another and to the user.
#pragma once

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "analysis/ShownWalk.h"
#include "app/Failure.h"
#include "app/ReportExport.h"

class QKeyEvent;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QSplitter;

namespace obrelle {

class DetailsPane;
class FileListPane;
class InspectionCoordinator;
class InspectionProgress;
class ProblemsPane;
class ResultsPane;

class MainWindow : public QObject {
  Q_OBJECT

 public:
  explicit MainWindow(QObject* parent = nullptr);
  // The inspections end first, then the window and its panes.
  ~MainWindow() override;

  QMainWindow* window() const { return window_.get(); }
  FileListPane* fileList() const { return fileList_; }
  ResultsPane* results() const { return results_; }
  DetailsPane* detailsPane() const { return detailsPane_; }
  ProblemsPane* problemsPane() const { return problemsPane_; }
  InspectionCoordinator& inspections() const { return *inspections_; }

  // The status bar: the findings counted, the main executable while several files are
  // selected (hidden otherwise), the system libraries not checked while there is no system
  // root, with a link that chooses one, and an inspection's progress.
  QLabel* countsLabel() const { return countsLabel_; }
  QLabel* mainExecutableLabel() const { return mainExecutableLabel_; }
  QLabel* systemRootLabel() const { return systemRootLabel_; }
  QProgressBar* progressBar() const;
  QPushButton* cancelButton() const;

  // Shows result (none: nothing) in the results and the Problems list. roots are the keys of
  // the files inspected, the main executable first; none: those of the selected files.
  void setResult(ShownWalkRef result, std::vector<std::string> roots = {});
  // Writes what the outline shows. Raises PlatformException when the file cannot be written
  // or nothing is shown.
  void exportReport(const std::string& path, ReportFormat format) const;
  // Accepts the findings of code on the outline's current row's file from now on: a line in
  // the ignore file beside the main executable, then the selection inspected again.
  void ignoreKindHere(const std::string& code);
  // Shows the row of the Problems list's row in the results' view shown.
  void goToProblem(int row);
  // The text selected in the field or pane that has the focus; else the paths of the rows
  // selected in the view that has it (the outline's when none has), one a line, onto the
  // clipboard.
  void copySelection();

  // ---- Failures that leave an event handler ----

  // Writes the failure to standard error and shows it in the status bar.
  void presentError(const std::string& message);
  // Runs one handler's work; an exception that would leave it is presented and dropped, so
  // the application goes on. Answers whether the work finished.
  template <typename Work>
  bool runHandler(Work&& work) {
    return obrelle::runHandler(work, [this](const std::string& message) { presentError(message); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setUpPanes(QSplitter& splitter);
  void setUpStatusBar();
  // The window's size and the sizes of the panes, as the user left them.
  void keepSizes(QSplitter& splitter);
  void connectPanes();
  void connectInspections();
  void connectActions();
  // The selection's result, its title and its main executable: the top row of a selection of
  // several is the walk's, bold in the list and named in the status bar.
  void showSelection(bool force);
  void updateCounts();
  void updateDetails();
  // The problem step rows after the current one (before it, for a negative step), round the
  // end of the list, and its row.
  void goToNextProblem(int step);
  void exportReportFromDialog();
  void chooseSystemRootFromDialog();
  // Whether the key is one of the menu's shortcuts, or the filter's.
  bool isWindowShortcut(const QKeyEvent& event) const;
  // Esc empties the filter first; only with nothing to empty does it stop the walk.
  void escapePressed();
  void showMessage(const QString& message);

  std::unique_ptr<QMainWindow> window_;
  FileListPane* fileList_ = nullptr;
  ResultsPane* results_ = nullptr;
  DetailsPane* detailsPane_ = nullptr;
  ProblemsPane* problemsPane_ = nullptr;
  QLabel* countsLabel_ = nullptr;
  QLabel* mainExecutableLabel_ = nullptr;
  QLabel* systemRootLabel_ = nullptr;
  InspectionProgress* progress_ = nullptr;
  InspectionCoordinator* inspections_ = nullptr;
};

}  // namespace obrelle
