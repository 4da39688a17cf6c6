// Shared pieces of the application's tests: a window that notes what it inspects,
// fixtures laid out as a user's build, hand-made records, and drop events.
#pragma once

#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/DetailsPane.h"
#include "app/FileListModel.h"
#include "app/FileListPane.h"
#include "app/InspectionCoordinator.h"
#include "app/MainWindow.h"
#include "app/ProblemsPane.h"
#include "app/ResultsFilterModel.h"
#include "app/ResultsModel.h"
#include "app/ResultsPane.h"
#include "foundation/InfoValue.h"

namespace obrelle::apptest {

namespace fs = std::filesystem;

// A window that records every walk and every relisting of the file list. The walks run on
// the inspection thread; the list is read after waitForInspections. A subclass that
// overrides walk shuts the inspections down in its destructor, so no walk is still in its
// code after it is gone.
class RecordingWindow : public MainWindow {
 public:
  RecordingWindow();
  ~RecordingWindow() override { inspections().shutDown(); }
  virtual WalkResult walk(const std::vector<std::string>& paths, const WalkSettings& settings);

  std::mutex lock;
  std::vector<std::vector<std::string>> walks;
  int refreshes = 0;
};

// Lets the event loop run until no inspection runs or waits; false when that takes more
// than two minutes.
bool waitForInspections(const MainWindow& window);

// Points the inspection at the reference listing tool for the life of the object.
class ReferenceTool {
 public:
  ReferenceTool();
  explicit ReferenceTool(const std::string& program);
  ~ReferenceTool();
  ReferenceTool(const ReferenceTool&) = delete;
  ReferenceTool& operator=(const ReferenceTool&) = delete;
};

// A small executable that links only the stub system library.
fs::path plainExecutable();
// A copy of plainExecutable under each name in a fresh folder for this test.
std::vector<std::string> copiesOfExecutable(const std::string& testName, const std::vector<std::string>& names);

// "Demo.app": an application bundle whose executable loads a helper library from its
// Frameworks folder, with the wrong compatibility version, and a library that is missing.
fs::path demoApplication(const std::string& testName);

// A tool that runs the reference tool but prints an unreadable library listing for files
// whose name contains "broken".
fs::path toolThatCannotReadBrokenFiles(const std::string& testName);

// Mime data of a drag: the URLs and, optionally, some plain text.
std::unique_ptr<QMimeData> dragData(const std::vector<QUrl>& urls, const QString& text = {});
QUrl fileUrl(const std::string& path);

// Sends a drag entering the file list and a drop on it, as the window system does; the
// proposed action is the window system's default for the possible ones (a move, when a
// move is possible). Answers what the view did with each.
struct DropOutcome {
  bool enterAccepted = false;
  bool dropAccepted = false;
  Qt::DropAction dropAction = Qt::IgnoreAction;
};
DropOutcome dropOnto(QWidget* viewport, const QMimeData& data,
                     Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction);

// The first row, depth first, whose path ends with name.
QModelIndex rowNamed(const QAbstractItemModel& model, const QString& name, const QModelIndex& parent = QModelIndex());

// Hand-made records.
InfoDictionaryRef dictionary(std::initializer_list<std::pair<const char*, InfoValue>> entries);
InfoArrayRef array(std::initializer_list<InfoValue> values);

}  // namespace obrelle::apptest
