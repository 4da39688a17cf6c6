// The main window's controller: the list of inspected files, the choice of what the results
// outline shows, and the answers to both views' data-source and delegate requests.
//
// The views' callbacks all begin with the same keyword ("tableView", "outlineView") and
// several take the same arguments, so their C++ names join the first two keywords
// (tableView:objectValueForTableColumn:row: is tableViewObjectValueForTableColumn).
#pragma once

#include <QColor>
#include <QObject>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/Loader.h"
#include "app/Severity.h"
#include "foundation/InfoValue.h"

class QAbstractItemView;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMimeData;
class QProgressBar;
class QPushButton;
class QTableView;
class QTextBrowser;
class QTimer;
class QTreeView;

namespace obrelle {

class SourceTableModel;
class MasterOutlineModel;
class InspectionQueue;

// The part of a results cell's look that the findings decide. The delegate request fills
// it; the outline's model hands it to the view.
struct OutlineCell {
  enum class ControlSize { Regular, Small };
  ControlSize controlSize = ControlSize::Regular;
  bool drawsBackground = false;
  QColor backgroundColor;
  std::optional<QColor> textColor;  // none: the view's own text colour
};

enum class DropOperation { On, Above };

class Controller : public QObject {
  Q_OBJECT

 public:
  // Loads the main window's interface description, connects the views and wakes.
  explicit Controller(QObject* parent = nullptr);
  ~Controller() override;

  QMainWindow* window() const { return window_.get(); }
  QTableView* sourceView() const { return sourceView_; }
  QTreeView* masterView() const { return masterView_; }
  QTextBrowser* detailsView() const { return detailsView_; }
  QLineEdit* searchField() const { return searchField_; }
  QCheckBox* findingsOnlyToggle() const { return findingsOnlyToggle_; }
  QProgressBar* progressBar() const { return progressBar_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QLabel* countsLabel() const { return countsLabel_; }

  const InfoDictionary& source() const { return *source_; }
  const InfoDictionaryRef& master() const { return master_; }
  const std::vector<std::string>& sourceKeys() const { return sourceKeys_; }
  // The keys of the file rows the outline shows, in their order (the filter applied).
  const std::vector<std::string>& masterKeys() const { return masterKeys_; }

  void awakeFromNib();

  // ---- The file list and the master ----
  //
  // Every inspection runs on the inspection thread, one at a time in the order asked for;
  // the list and the outline change when its results come back.

  // One walk and analysis over the paths together; the first is the executable. Runs on the
  // inspection thread and must touch nothing of the window. Virtual so that a test can watch
  // which inspections run; a subclass that overrides it calls endInspections() in its
  // destructor, so no walk is still in its code after it is gone.
  virtual InfoDictionaryRef getMasterInfoForPaths(const std::vector<std::string>& paths, const WalkSettings& settings);
  // The settings of the next walk: the system root.
  WalkSettings walkSettings() const;

  void addFile(const std::string& path);
  // Inspects each path not listed yet on its own, in order, and lists each as its
  // inspection ends. A path whose inspection fails is not listed; the message names it, and
  // the paths after it are still inspected. At the end the given paths that are listed
  // become the selection.
  void addFiles(const std::vector<std::string>& paths);
  // Every Mach-O file under folder (analysis/FolderScan.h), added as files.
  void addFolderContents(const std::string& folder);
  void removeSelectedFiles();
  // Inspects the selected files again from disk: the cached records of each and of every
  // file its result holds are dropped first.
  void reloadSelectedFiles();
  // Cancels the inspection that runs and those that wait; what was done stays.
  void cancelInspections();
  bool isInspecting() const;
  // Runs f once no inspection runs or waits (at once when none does).
  void whenInspectionsEnd(std::function<void()> f);
  // Cancels everything and waits for the inspection thread; nothing is inspected after it.
  void endInspections();

  virtual void syncSourceView();
  void setMaster(InfoDictionaryRef master);
  // Rows the selection in the file list holds, as paths from the top.
  std::vector<std::string> selectedSourcePaths() const;
  void selectSourcePaths(const std::vector<std::string>& paths);

  // ---- What the outline shows ----

  // The filter: rows whose path or found location holds text (ignoring case), and with
  // findingsOnly only rows with findings; a file row stays while a row beneath it shows.
  void setOutlineFilter(const std::string& text, bool findingsOnly);
  bool outlineFilterIsActive() const { return !filterText_.empty() || findingsOnly_; }
  // The records of the rows the outline shows, each with only its shown library entries,
  // under their keys: what an export writes.
  InfoDictionaryRef shownMaster() const;
  // Counts of the findings on the rows the outline shows.
  struct FindingCounts {
    std::size_t errors = 0, warnings = 0, comments = 0;
  };
  FindingCounts shownFindingCounts() const;
  enum class ReportFormat { Json, Text };
  // Writes shownMaster() in obrelle-report's format. Raises PlatformException when the file
  // cannot be written or nothing is shown.
  void exportReport(const std::string& path, ReportFormat format) const;
  // The details pane's text for one outline row: its findings, how it was found, what was tried.
  QString detailsHtmlForItem(const InfoDictionary* item) const;
  // The worst finding of a listed file's whole result.
  Severity tableViewSeverityForRow(int row) const;
  // ---- File list data source and delegate ----

  int numberOfRowsInTableView(const QAbstractItemView* tableView) const;
  std::string tableViewObjectValueForTableColumn(const QAbstractItemView* tableView, std::string_view column,
                                                 int row) const;
  Qt::DropAction tableViewValidateDrop(const QAbstractItemView* tableView, const QMimeData* info, int row,
                                       DropOperation operation) const;
  bool tableViewAcceptDrop(const QAbstractItemView* tableView, const QMimeData* info, int row, DropOperation operation);
  void tableViewSelectionDidChange(const QObject* notificationObject);

  // The dropped files that the file list takes: local file URLs, in the drag's order.
  static std::vector<std::string> filenamesFromPasteboard(const QMimeData& data);

  // ---- Keyboard ----

  // The Delete and Backspace keys become deleteBackward; answers whether the key was used.
  bool keyDown(const QKeyEvent& event);
  void deleteBackward(QObject* sender);

  // ---- Results outline data source and delegate ----

  int outlineViewNumberOfChildrenOfItem(const QAbstractItemView* outlineView, const InfoDictionary* item) const;
  bool outlineViewIsItemExpandable(const QAbstractItemView* outlineView, const InfoDictionary* item) const;
  InfoDictionaryRef outlineViewChildOfItem(const QAbstractItemView* outlineView, int index,
                                           const InfoDictionary* item) const;
  const InfoValue* outlineViewObjectValueForTableColumn(const QAbstractItemView* outlineView, std::string_view column,
                                                        const InfoDictionary& item) const;
  void outlineViewWillDisplayCell(const QAbstractItemView* outlineView, OutlineCell& cell, std::string_view column,
                                  const InfoDictionary& item) const;
  std::optional<std::string> outlineViewToolTipForCell(const QAbstractItemView* outlineView, const OutlineCell& cell,
                                                       std::string_view column, const InfoDictionary& item) const;
  const InfoValue* itemValueForKey(const InfoDictionary& item, std::string_view key) const;

  // The text a cell shows in place of its value: names for the CPU and file type numbers.
  std::optional<std::string> outlineViewDisplayNameForTableColumn(const QAbstractItemView* outlineView,
                                                                  std::string_view column,
                                                                  const InfoDictionary& item) const;
  Severity outlineViewSeverityOfItem(const QAbstractItemView* outlineView, const InfoDictionary& item) const;

  // ---- Menu commands ----

  void orderFrontAboutPanel(QObject* sender);  // Controller+Aboutry.cpp
  void addFilesFromDialog();
  void addFolderFromDialog();
  void addFolderContentsFromDialog();
  void exportReportFromDialog();

  // ---- The system root (Controller+SystemRoot.cpp) ----

  // The folder that system libraries are checked against: the one chosen in the window,
  // kept between runs, else $OBRELLE_SDK; none when neither is set.
  std::optional<std::string> systemRoot() const;
  // Keeps root as the choice (none forgets it) and inspects every listed file again under it.
  void setSystemRoot(const std::optional<std::string>& root);
  void chooseSystemRootFromDialog();
  void forgetSystemRoot();

  // ---- Failures that leave an event handler ----

  // Writes the failure to standard error and shows it in the status bar.
  void presentError(const std::string& message);
  // Runs one handler's work; an exception that would leave it is presented and dropped, so
  // the application goes on. Answers whether the work finished.
  template <typename Work>
  bool runHandler(Work&& work) {
    try {
      work();
      return true;
    } catch (...) {
      presentError(describeException(std::current_exception()));
      return false;
    }
  }
  // "name: reason" for the platform's exceptions, the message for others.
  static std::string describeException(const std::exception_ptr& failure);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct AddBatch;
  // Queues walks of paths, each on its own; stored(path, result) runs on the window's thread
  // for each result, failed(path, message) for each failure, done(cancelled) at the end.
  void inspectEach(const std::vector<std::string>& paths, const std::vector<std::string>& forget,
                   std::function<void(const std::string&, InfoDictionaryRef)> stored,
                   std::function<void(const std::string&, const std::string&)> failed, std::function<void(bool)> done);
  void storeResult(const std::string& path, InfoDictionaryRef result);
  // Lists new results within a moment: a folder of thousands of files is not sorted and
  // reloaded once per file. flushSourceSync does what is scheduled at once.
  void scheduleSourceSync();
  void flushSourceSync();
  // Shows the selection's result; force also when the selection is the one shown.
  void showSelection(bool force);
  void applyFilter();
  bool itemMatchesFilter(const InfoDictionary& item) const;
  void fitColumnsToContents();
  void updateDetails();
  void updateCounts();
  void updateProgress();
  void setInspectionsShown(bool shown);

  std::unique_ptr<QMainWindow> window_;
  QTableView* sourceView_ = nullptr;
  QTreeView* masterView_ = nullptr;
  QTextBrowser* detailsView_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QCheckBox* findingsOnlyToggle_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* countsLabel_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  QTimer* sourceSyncTimer_ = nullptr;
  SourceTableModel* sourceModel_ = nullptr;
  MasterOutlineModel* masterModel_ = nullptr;
  InspectionQueue* inspections_ = nullptr;

  InfoDictionaryRef source_;
  InfoDictionaryRef master_;
  std::vector<std::string> sourceKeys_;
  std::map<std::string, Severity> sourceSeverities_;
  std::vector<std::string> allMasterKeys_;  // every file of the master, in the outline's order
  std::vector<std::string> masterKeys_;
  // With a filter: the positions of the shown entries in each shown record's "libraries".
  std::unordered_map<const InfoDictionary*, std::vector<std::size_t>> shownLibraries_;
  std::string filterText_;
  bool findingsOnly_ = false;

  // The selection whose result the outline shows, and the walk that makes it, if one runs.
  std::vector<std::string> shownSelection_;
  std::uint64_t selectionWalk_ = 0;
  std::uint64_t selectionGeneration_ = 0;
  // Paths queued for adding and not yet listed, so a second drop does not add them twice.
  std::map<std::string, int> pendingAdds_;
  QString inspectionTitle_;

  QColor commentColor_;
  QColor warningColor_;
  QColor errorColor_;
  QColor blackColor_;
};

}  // namespace obrelle
