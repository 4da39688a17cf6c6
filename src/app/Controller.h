// The main window's controller: the list of inspected files, the choice of what the results
// outline shows, and the answers to both views' data-source and delegate requests.
//
// The views' callbacks all begin with the same keyword ("tableView", "outlineView") and
// several take the same arguments, so their C++ names join the first two keywords
// (tableView:objectValueForTableColumn:row: is tableViewObjectValueForTableColumn).
#pragma once

#include <QColor>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/InfoValue.h"

class QAbstractItemView;
class QKeyEvent;
class QMainWindow;
class QMimeData;
class QTableView;
class QTreeView;

namespace obrelle {

class SourceTableModel;
class MasterOutlineModel;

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

  const InfoDictionary& source() const { return *source_; }
  const InfoDictionaryRef& master() const { return master_; }
  const std::vector<std::string>& sourceKeys() const { return sourceKeys_; }
  const std::vector<std::string>& masterKeys() const { return masterKeys_; }

  void awakeFromNib();

  // ---- The file list and the master ----

  // One walk and analysis over the paths together; the first is the executable. Virtual so
  // that a test can watch which inspections run.
  virtual InfoDictionaryRef getMasterInfoForPaths(const std::vector<std::string>& paths);
  void _addFile(const std::string& path);
  void addFile(const std::string& path);
  // Adds each path in order, as one drop does, and refreshes the list once.
  void addFiles(const std::vector<std::string>& paths);
  void removeSelectedFiles();
  virtual void syncSourceView();
  void setMaster(InfoDictionaryRef master);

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

  // ---- Menu commands ----

  void orderFrontAboutPanel(QObject* sender);  // Controller+Aboutry.cpp
  void addFilesFromDialog();
  void addFolderFromDialog();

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
  std::unique_ptr<QMainWindow> window_;
  QTableView* sourceView_ = nullptr;
  QTreeView* masterView_ = nullptr;
  SourceTableModel* sourceModel_ = nullptr;
  MasterOutlineModel* masterModel_ = nullptr;

  InfoDictionaryRef source_;
  InfoDictionaryRef master_;
  std::vector<std::string> sourceKeys_;
  std::vector<std::string> masterKeys_;

  QColor commentColor_;
  QColor warningColor_;
  QColor errorColor_;
  QColor blackColor_;
};

}  // namespace obrelle
