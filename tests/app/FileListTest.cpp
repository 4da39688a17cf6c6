// The file list: drops, the selection rules, the Delete key, failures inside handlers and
// paths from the command line.
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <filesystem>

#include "app/AppTestSupport.h"
#include "app/CommandLine.h"
#include "app/DetailsView.h"
#include "app/ObrelleApplication.h"
#include "app/PermissionsDelegate.h"
#include "foundation/Exception.h"
#include "support/MachOFixtures.h"

using namespace obrelle;
using namespace obrelle::apptest;
using obrelle::testing::buildFixture;
using obrelle::testing::FixtureKind;
using obrelle::testing::FixtureRecipe;

namespace {

// Which rows of the file list hold these names, by the path's last component.
QStringList listedNames(const MainWindow& window) {
  // The names come in the model's own order and are not sorted here, so a comparison against this
  // list checks the order of the rows as well as their content.
  QStringList names;
  for (const std::string& key : window.fileList()->model().paths())
    names << QString::fromStdString(std::filesystem::path(key).filename().string());
  return names;
}

// Selects exactly the given rows. The indexes are gathered first and applied in one select() call,
// so that {0, 2} reaches the window as a single selection change; two calls would pass through the
// state where row 0 is selected alone. Only column 0 is named, since the Rows flag widens it to
// the full row. An empty list still clears what was selected, because of ClearAndSelect.
void selectRows(const MainWindow& window, const QList<int>& rows) {
  QItemSelectionModel* selection = window.fileList()->view()->selectionModel();
  QItemSelection wanted;
  for (int row : rows) {
    const QModelIndex index = window.fileList()->view()->model()->index(row, 0);
    wanted.select(index, index);
  }
  selection->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A window that fails its next inspection, as a listing the parser cannot read does.
class FailingWindow : public RecordingWindow {
 public:
  // The shutdown is asked for here and not left to the base class: in the base destructor, walk()
  // would no longer resolve to this class and the flag it reads would already be gone.
  ~FailingWindow() override { inspections().shutDown(); }
  // Throws before the base class sees the call. A throw does not reset the flag, so each walk
  // fails from the moment it is set until a test clears it again.
  WalkResult walk(const std::vector<std::string>& paths, const WalkSettings& settings) override {
    if (fail) throw InternalInconsistency("otool has changed it's output format");
    return RecordingWindow::walk(paths, settings);
  }
  // Atomic because a test sets it while an inspection may be reading it from another thread.
  std::atomic<bool> fail = false;
};

// An object whose event handler raises.
class ThrowingObject : public QObject {
 public:
  // Only QEvent::User raises. Other events, such as those Qt sends to an object for its own
  // housekeeping, take the normal path, so the failure happens exactly when a test sends it.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw AssertionFailure("handled");
    return QObject::event(e);
  }
};

// The running function and its data row, as in "deleteKey.Delete, outline focused"; a test without
// data gives its name and a trailing dot, since currentDataTag() is null there. Tests pass it on
// as the name for their copies and scratch folders, so two rows of one test do not ask for the
// same one.
std::string testName() {
  return QTest::currentTestFunction() + std::string(".") + (QTest::currentDataTag() ? QTest::currentDataTag() : "");
}

}  // namespace

// QTest runs the private slots as tests, apart from init(), cleanup() and the slots ending in
// _data, which supply rows for the test of the same name. The usual course is to copy an
// executable under chosen names, build a window, add or drop the copies, call waitForInspections()
// and only then read the list, the outline and the recorded walks. Results arrive after the call
// that asked for them, so a check made before the wait could see the old state. A window lives
// inside one test and is not shared.
class FileListTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and again before each data row, so no row inherits a tool from
  // the one before. A test that needs another tool builds a second ReferenceTool as a local
  // variable; that one is destroyed when the test returns, before cleanup() releases this one.
  void init() { tool_ = std::make_unique<ReferenceTool>(); }
  void cleanup() { tool_.reset(); }

  void wakesEmptyWithTheFormatterOnThePermissionsColumn() {
    MainWindow window;
    QCOMPARE(window.fileList()->view()->model()->rowCount(), 0);
    QCOMPARE(window.results()->outlineView()->model()->rowCount(), 0);
    QVERIFY(!window.results()->outline().result());
    QVERIFY(window.fileList()->view()->viewport()->acceptDrops());
    QVERIFY(!window.results()->outlineView()->viewport()->acceptDrops());

    // The permissions column is looked up by its tooltip, which carries the attribute's key, so
    // the test does not depend on the order of the columns. The -1 stays if no column has that
    // key, and the check after the loop then stops the test before a bad index is used.
    const QAbstractItemModel* outline = window.results()->outlineView()->model();
    int permissions = -1;
    for (int column = 0; column < outline->columnCount(); ++column)
      if (outline->headerData(column, Qt::Horizontal, Qt::ToolTipRole) == "attributes.NSFilePosixPermissions")
        permissions = column;
    QVERIFY(permissions >= 0);
    QVERIFY(qobject_cast<PermissionsDelegate*>(window.results()->outlineView()->itemDelegateForColumn(permissions)));
    // A view returns null for a column without a delegate of its own, and qobject_cast passes null
    // through, so this holds whether column 0 has no delegate or one of another kind.
    QVERIFY(!qobject_cast<PermissionsDelegate*>(window.results()->outlineView()->itemDelegateForColumn(0)));
    QVERIFY(window.window()->findChild<QAction*>("aboutAction"));
  }

  // The empty window says what to do with it; the title names the selected file.
  void theEmptyWindowSaysWhatToDoAndTheTitleNamesTheSelection() {
    // "b-tool" comes first in the added order but second in the list, so the title checks below
    // can tell the first file added from the top row.
    const auto paths = copiesOfExecutable(testName(), {"b-tool", "a-tool"});
    MainWindow window;
    // isVisible() is false for any child of a window that is not shown, so the hints can be
    // checked only after the window is up.
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    auto* listHint = window.fileList()->view()->viewport()->findChild<QLabel*>("fileListHint");
    auto* outlineHint = window.results()->outlineView()->viewport()->findChild<QLabel*>("outlineHint");
    QVERIFY(listHint && outlineHint);
    QVERIFY(listHint->isVisible());
    QVERIFY2(listHint->text().startsWith("Drop Mach-O files") && listHint->text().contains("File > Add Files"),
             qPrintable(listHint->text()));
    QCOMPARE(listHint->geometry(), window.fileList()->view()->viewport()->rect());
    QVERIFY(!outlineHint->isVisible());  // one hint at a time
    QCOMPARE(window.window()->windowTitle(), "Obrelle");

    window.inspections().addFiles(paths);
    QVERIFY(waitForInspections(window));
    QVERIFY(!listHint->isVisible());
    QVERIFY(!outlineHint->isVisible());
    // The first file added is selected, not the top row: the list reads a-tool, b-tool, yet the
    // title names b-tool.
    QCOMPARE(window.window()->windowTitle(), "b-tool \u2014 Obrelle");

    // With files listed but none selected, the other hint takes over: the list is no longer empty,
    // and the outline has nothing to show.
    selectRows(window, {});
    QCOMPARE(window.window()->windowTitle(), "Obrelle");
    QVERIFY(outlineHint->isVisible());
    QVERIFY(outlineHint->text().startsWith("Select a file"));
    selectRows(window, {0, 1});
    QCOMPARE(window.window()->windowTitle(), "a-tool \u2014 Obrelle");  // the main executable
    // Polled rather than checked once, because two selected rows need a combined walk and the
    // outline has rows only when that walk has ended.
    QTRY_VERIFY(!outlineHint->isVisible());
    // The outline still has its result here; it is empty only because the filter hides each row.
    // The same label must therefore change its text and not ask for a selection that already
    // exists.
    window.results()->setFilter("no such text", false);
    QVERIFY(outlineHint->isVisible());
    QCOMPARE(outlineHint->text(), "No row matches the filter");

    // Both rows are selected at this point, so this empties the list and the window must return to
    // the state it started in.
    window.fileList()->removeSelectedFiles();
    QVERIFY(listHint->isVisible());
    QVERIFY(!outlineHint->isVisible());
    QCOMPARE(window.window()->windowTitle(), "Obrelle");
  }

  void dropOfThreeFilesInspectsEachInTheDropsOrder() {
    // The names make three orders distinct: dropped as b, C, a; listed as C, a, b, because upper
    // case sorts before lower case; and a case-blind sort would give a, b, C.
    const auto paths = copiesOfExecutable(testName(), {"b-tool", "C-tool", "a-tool"});
    RecordingWindow window;
    const auto data = dragData({fileUrl(paths[0]), fileUrl(paths[1]), fileUrl(paths[2])});
    const DropOutcome outcome = dropOnto(window.fileList()->view()->viewport(), *data);

    QVERIFY(outcome.enterAccepted);
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.dropAction, Qt::CopyAction);  // never the proposed move: the files stay where they are
    QVERIFY(waitForInspections(window));
    // Three walks of one path each, not one walk of three: a walk over several paths would treat
    // the first as the executable of the others.
    QCOMPARE(window.walks, (std::vector<std::vector<std::string>>{{paths[0]}, {paths[1]}, {paths[2]}}));
    QCOMPARE(listedNames(window), (QStringList{"C-tool", "a-tool", "b-tool"}));

    const QAbstractItemModel* list = window.fileList()->view()->model();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->data(list->index(0, 0)).toString(), "C-tool");
    QCOMPARE(list->data(list->index(0, 1)).toString(), QString::fromStdString(paths[1]));
    // The first file dropped is the selection, and the outline shows its own result.
    QCOMPARE(window.fileList()->selectedPaths(), std::vector<std::string>{paths[0]});
    QCOMPARE(window.results()->outline().result(), window.fileList()->model().resultOf(paths[0]));
  }

  // Adding files, in any way, selects the first of them that could be listed and nothing
  // else: each program added is walked alone, never taken for another's main executable.
  void addingSelectsTheFirstAddedFileOnly_data() {
    // "listedBefore" is added and inspected first, then "added" in a second call; "selected" is
    // the one name that must be selected afterwards.
    QTest::addColumn<QStringList>("listedBefore");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("selected");  // none: nothing
    QTest::newRow("two new programs") << QStringList{} << QStringList{"b", "a"} << "b";
    QTest::newRow("the first cannot be inspected") << QStringList{} << QStringList{"broken", "b", "a"} << "b";
    QTest::newRow("the first is listed already") << QStringList{"b"} << QStringList{"b", "a"} << "b";
    // The first batch {a, b} leaves "a" selected. Adding {b, a} brings no new file, yet the
    // selection must move to "b", the first of the names just given.
    QTest::newRow("all are listed already") << QStringList{"a", "b"} << QStringList{"b", "a"} << "b";
    QTest::newRow("none can be inspected") << QStringList{} << QStringList{"broken"} << QString();
  }
  void addingSelectsTheFirstAddedFileOnly() {
    QFETCH(QStringList, listedBefore);
    QFETCH(QStringList, added);
    QFETCH(QString, selected);
    // All three copies are made for each row, even when the row uses fewer; pathsOf() then turns a
    // row's names into paths in the folder they share.
    const auto copies = copiesOfExecutable(testName(), {"a", "b", "broken"});
    const std::filesystem::path folder = std::filesystem::path(copies[0]).parent_path();
    auto pathsOf = [&](const QStringList& names) {
      std::vector<std::string> paths;
      for (const QString& name : names) paths.push_back((folder / name.toStdString()).string());
      return paths;
    };
    // Replaces the tool from init() for this test, so that the copy called "broken" cannot be
    // inspected and gets no row.
    ReferenceTool fussy(toolThatCannotReadBrokenFiles(testName() + ".tool").string());
    RecordingWindow window;
    if (!listedBefore.isEmpty()) {
      window.inspections().addFiles(pathsOf(listedBefore));
      QVERIFY(waitForInspections(window));
    }

    window.inspections().addFiles(pathsOf(added));
    QVERIFY(waitForInspections(window));

    // An empty name stands for no selection: it becomes an empty list of paths, not a list holding
    // the bare folder.
    const std::vector<std::string> expected = pathsOf(selected.isEmpty() ? QStringList{} : QStringList{selected});
    QCOMPARE(window.fileList()->selectedPaths(), expected);
    // Covers the walks of both batches, so adding a second group must not cause a combined walk
    // with the first.
    for (const std::vector<std::string>& walk : window.walks) QCOMPARE(walk.size(), 1u);
    QCOMPARE(window.results()->outline().result(),
             expected.empty() ? nullptr : window.fileList()->model().resultOf(expected[0]));
    QCOMPARE(window.fileList()->model().mainExecutable(), std::string());
    QVERIFY(window.mainExecutableLabel()->isHidden());
  }

  void aPathAlreadyListedIsNotInspectedAgain() {
    const auto paths = copiesOfExecutable(testName(), {"tool"});
    const std::string link = std::filesystem::path(paths[0]).parent_path() / "link-to-tool";
    std::filesystem::create_symlink(paths[0], link);
    RecordingWindow window;

    // The same file twice in one drop: the second mention must be recognised although the first
    // may not have been inspected yet.
    const auto twice = dragData({fileUrl(paths[0]), fileUrl(paths[0])});
    QVERIFY(dropOnto(window.fileList()->view()->viewport(), *twice).dropAccepted);
    QVERIFY(waitForInspections(window));
    QCOMPARE(window.walks.size(), 1u);
    QCOMPARE(window.fileList()->model().paths(), std::vector<std::string>{paths[0]});

    selectRows(window, {0});
    const ShownWalkRef shown = window.results()->outline().result();
    // Now the file is already in the list with a result. Dropping it again must leave the number
    // of walks and the shown result as they were.
    const auto again = dragData({fileUrl(paths[0])});
    QVERIFY(dropOnto(window.fileList()->view()->viewport(), *again).dropAccepted);
    QCOMPARE(window.walks.size(), 1u);
    QCOMPARE(window.results()->outline().result(), shown);

    // The same file under another path is another entry.
    const auto viaLink = dragData({fileUrl(link)});
    QVERIFY(dropOnto(window.fileList()->view()->viewport(), *viaLink).dropAccepted);
    QVERIFY(waitForInspections(window));
    // Both entries stay, the link under its own name. They share a folder, so "link-to-tool" sorts
    // before "tool".
    QCOMPARE(window.fileList()->model().paths(), (std::vector<std::string>{link, paths[0]}));
  }

  // One file however it is named (a doubled or trailing "/", ".", a relative name on the
  // command line) is one entry, inspected once under its plain path.
  void oneFileNamedInSeveralWaysIsOneEntry() {
    const auto paths = copiesOfExecutable(testName(), {"tool"});
    const std::string folder = std::filesystem::path(paths[0]).parent_path().string();
    RecordingWindow window;
    // Three spellings in one call: a doubled slash, a trailing slash and a "." in the middle. All
    // reduce to folder/tool, the form that paths[0] already has.
    window.inspections().addFiles({folder + "//tool", folder + "/tool/", folder + "/./tool"});
    QVERIFY(waitForInspections(window));
    QCOMPARE(window.walks, std::vector<std::vector<std::string>>{{paths[0]}});
    QCOMPARE(window.fileList()->model().paths(), std::vector<std::string>{paths[0]});
    QCOMPARE(window.fileList()->selectedPaths(), std::vector<std::string>{paths[0]});

    const auto dropped = dragData({fileUrl(folder + "/./tool/")});
    QVERIFY(dropOnto(window.fileList()->view()->viewport(), *dropped).dropAccepted);
    // The same file through the command line's route, with its folder as the working directory:
    // "./tool" becomes folder/./tool and "tool/" becomes folder/tool/. Together with the drop
    // above this shows that each way in ends at the same entry, with the walk count still 1.
    window.inspections().addFiles(pathsFromArguments({"./tool", "tool/"}, folder));
    QVERIFY(waitForInspections(window));
    QCOMPARE(window.walks.size(), 1u);
    QCOMPARE(window.fileList()->model().paths(), std::vector<std::string>{paths[0]});
  }

  // A ".." is kept until the walk has resolved the links before it: after a link it climbs
  // out of the link's target, as the loader and obrelle-report take it, not out of the folder
  // that holds the link. dd/x/link/../Foo, with link -> ../real/sub, is dd/real/Foo.
  void aParentAfterALinkLeavesTheLinksTarget() {
    const auto paths = copiesOfExecutable(testName(), {"Foo"});
    const std::filesystem::path dd = std::filesystem::path(paths[0]).parent_path();
    std::filesystem::create_directories(dd / "x");
    std::filesystem::create_directories(dd / "real/sub");
    // Moved and not copied, so that "Foo" exists only in dd/real and, after the next step, in
    // dd/x. The link's target is relative to the folder holding the link: from dd/x, "../real/sub"
    // is dd/real/sub, and ".." from there is dd/real.
    std::filesystem::rename(paths[0], dd / "real/Foo");
    std::filesystem::copy_file(dd / "real/Foo", dd / "x/Foo");  // the file the text alone names
    std::filesystem::create_directory_symlink("../real/sub", dd / "x/link");
    const std::string named = (dd / "x/link/../Foo").string();
    const std::string inFolder = (dd / "real/sub/../Foo").string();

    RecordingWindow window;
    // The trailing slash is there to be removed while the ".." beside it must stay: the entry
    // expected below is "named" without the slash. The second path has a ".." after an ordinary
    // folder, which is kept as typed too.
    window.inspections().addFiles({named + "/", inFolder});
    QVERIFY(waitForInspections(window));
    QCOMPARE(window.fileList()->model().paths(), (std::vector<std::string>{inFolder, named}));  // sorted
    // The walks keep the order in which the files were added, while the list above is sorted,
    // "real" before "x".
    QCOMPARE(window.walks, (std::vector<std::vector<std::string>>{{named}, {inFolder}}));
    for (const std::string& listed : {named, inFolder}) {
      const ShownWalkRef result = window.fileList()->model().resultOf(listed);
      QVERIFY(result);
      // A result is searched by the resolved path of a file, so both spellings must lead to
      // dd/real/Foo. The copy in dd/x is what one would reach by cancelling "link/.." as text, and
      // it must not appear.
      QVERIFY2(result->file(std::filesystem::canonical(dd / "real/Foo").string()) != nullptr, listed.c_str());
      QVERIFY(result->file(std::filesystem::canonical(dd / "x/Foo").string()) == nullptr);
    }
  }

  void dragsOfOtherThingsAreRefused_data() {
    QTest::addColumn<QStringList>("urls");  // "local:NAME" is a file of this test's folder
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("possibleActions");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("listed");

    // A file manager commonly offers both actions. Rows with this value are therefore refused or
    // accepted for their content alone, and the move-only row for its action alone.
    const int copyOrMove = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("text only") << QStringList{} << "/tmp/some/path" << copyOrMove << false << QStringList{};
    QTest::newRow("no data at all") << QStringList{} << QString() << copyOrMove << false << QStringList{};
    QTest::newRow("a web address") << QStringList{"https://example.org/Tool.app"} << QString() << copyOrMove << false
                                   << QStringList{};
    QTest::newRow("a file that may only be moved")
        << QStringList{"local:tool"} << QString() << int(Qt::MoveAction) << false << QStringList{};
    // A mixed drag is accepted for the sake of its file; the web address, though it comes first,
    // is passed over and neither listed nor walked.
    QTest::newRow("a file and a web address")
        << QStringList{"https://example.org/x", "local:tool"} << "text" << copyOrMove << true << QStringList{"tool"};
  }
  void dragsOfOtherThingsAreRefused() {
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(int, possibleActions);
    QFETCH(bool, accepted);
    QFETCH(QStringList, listed);

    const auto local = copiesOfExecutable(testName(), {"tool"});
    std::vector<QUrl> dragged;
    // The part after "local:" is only for the reader: any such entry becomes the URL of the single
    // copy made above.
    for (const QString& url : urls) dragged.push_back(url.startsWith("local:") ? fileUrl(local[0]) : QUrl(url));
    RecordingWindow window;
    const auto data = dragData(dragged, text);
    const DropOutcome outcome =
        dropOnto(window.fileList()->view()->viewport(), *data, Qt::DropActions(possibleActions));
    QVERIFY(waitForInspections(window));

    QCOMPARE(outcome.enterAccepted, accepted);
    QCOMPARE(outcome.dropAccepted, accepted);
    QCOMPARE(listedNames(window), listed);
    // A refused drag must leave no walk behind, and an accepted one makes exactly one for each
    // file listed.
    QCOMPARE(window.walks.size(), static_cast<std::size_t>(listed.size()));

    // The outline takes no drops at all, so even the data that the file list accepted is refused
    // here.
    const DropOutcome onOutline = dropOnto(window.results()->outlineView()->viewport(), *data);
    QVERIFY(!onOutline.dropAccepted);
  }

  void selectionChoosesTheMaster_data() {
    // Row numbers refer to the sorted list: Three is 0, one is 1 and two is 2.
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("none") << QList<int>{};
    QTest::newRow("one") << QList<int>{2};
    QTest::newRow("two") << QList<int>{0, 2};
    QTest::newRow("two, the lower picked first") << QList<int>{2, 0};
    QTest::newRow("all three") << QList<int>{0, 1, 2};
  }
  void selectionChoosesTheMaster() {
    QFETCH(QList<int>, rows);
    const auto paths = copiesOfExecutable(testName(), {"one", "two", "Three"});
    RecordingWindow window;
    window.inspections().addFiles(paths);
    QVERIFY(waitForInspections(window));
    // No data row is {1} alone, so starting from it makes each case a real change of selection.
    selectRows(window, {1});  // so that every case below is a change

    // The first row picked alone, then the others together, as a shift-click adds them.
    QItemSelectionModel* selection = window.fileList()->view()->selectionModel();
    const QAbstractItemModel* list = window.fileList()->view()->model();
    if (rows.isEmpty()) {
      selection->clearSelection();
    } else {
      selection->select(list->index(rows[0], 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Counted after the first pick and before the rest are added. A single row shows its stored
    // result, so the later checks can demand exactly one more walk for several rows and none
    // otherwise.
    const std::size_t inspected = window.walks.size();
    if (rows.size() > 1) {
      QItemSelection others;
      // The remaining rows are added in one call. For {0, 1, 2} the selection goes from {0}
      // straight to {0, 1, 2}, which must cost one combined walk; adding them singly would pass
      // through {0, 1} and could cost two.
      for (int row : rows.mid(1)) others.select(list->index(row, 0), list->index(row, 0));
      selection->select(others, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QVERIFY(waitForInspections(window));
    // The order of picking must not matter. Both {0, 2} and {2, 0} become 0, 2 here, so both
    // expect a walk over Three and then two, with Three as the executable.
    QList<int> ascending = rows;
    std::sort(ascending.begin(), ascending.end());
    std::vector<std::string> selected;
    for (int row : ascending) selected.push_back(window.fileList()->model().paths().at(static_cast<std::size_t>(row)));

    const QAbstractItemModel* outline = window.results()->outlineView()->model();
    if (selected.empty()) {
      QVERIFY(!window.results()->outline().result());
      QCOMPARE(outline->rowCount(), 0);
      QCOMPARE(window.walks.size(), inspected);
    } else if (selected.size() == 1) {
      QCOMPARE(window.results()->outline().result(), window.fileList()->model().resultOf(selected[0]));
      // A stored result is shown, not inspected again.
      QCOMPARE(window.walks.size(), inspected);
      QVERIFY(outline->rowCount() > 0);
    } else {
      // Several rows: one combined walk over all of them, the top row first, as its executable.
      QCOMPARE(window.walks.size(), inspected + 1);
      QCOMPARE(window.walks.back(), selected);
      for (const std::string& path : selected) {
        // The combined result contains each selected file, but it is an object of its own: the
        // results stored for the single files are not replaced by it, so selecting one row later
        // still shows that file walked alone.
        QVERIFY(window.results()->outline().result()->file(path));
        QVERIFY(window.fileList()->model().resultOf(path) != window.results()->outline().result());
      }
      QCOMPARE(outline->rowCount(), static_cast<int>(window.results()->filter().shownFileKeys().size()));
    }

    // The top row of several is the main executable: bold in the list, named in the status
    // bar; one file alone is marked nowhere. A relist keeps the mark.
    const std::string main = selected.size() > 1 ? selected.front() : std::string();
    // The first pass checks the mark as the selection left it, the second checks it again after
    // the relist at the end of the loop. Each cell is examined, so the bold font must cover the
    // full row and no other row.
    for (int pass = 0; pass < 2; ++pass) {
      for (int row = 0; row < list->rowCount(); ++row)
        for (int column = 0; column < list->columnCount(); ++column)
          QCOMPARE(list->data(list->index(row, column), Qt::FontRole).value<QFont>().bold(),
                   window.fileList()->model().paths()[static_cast<std::size_t>(row)] == main);
      QCOMPARE(window.mainExecutableLabel()->isHidden(), main.empty());
      QCOMPARE(window.mainExecutableLabel()->text(),
               main.empty()
                   ? QString()
                   : "main executable: " + QString::fromStdString(std::filesystem::path(main).filename().string()));
      window.fileList()->relist();
    }
  }

  void deleteKey_data() {
    // The rows index the sorted list a, b, c, whatever the order of adding.
    QTest::addColumn<bool>("fileListFocused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("Delete, file list focused") << true << int(Qt::Key_Delete) << QList<int>{1} << QStringList{"a", "c"};
    QTest::newRow("Backspace, file list focused, two rows")
        << true << int(Qt::Key_Backspace) << QList<int>{0, 2} << QStringList{"b"};
    QTest::newRow("Delete, file list focused, nothing selected")
        << true << int(Qt::Key_Delete) << QList<int>{} << QStringList{"a", "b", "c"};
    QTest::newRow("Delete, outline focused")
        << false << int(Qt::Key_Delete) << QList<int>{1} << QStringList{"a", "b", "c"};
    QTest::newRow("Backspace, outline focused")
        << false << int(Qt::Key_Backspace) << QList<int>{0, 1, 2} << QStringList{"a", "b", "c"};
  }
  void deleteKey() {
    QFETCH(bool, fileListFocused);
    QFETCH(int, key);
    QFETCH(QList<int>, selectedRows);
    QFETCH(QStringList, remaining);

    RecordingWindow window;
    window.inspections().addFiles(copiesOfExecutable(testName(), {"c", "a", "b"}));
    QVERIFY(waitForInspections(window));
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    selectRows(window, selectedRows);
    QVERIFY(waitForInspections(window));
    // Taken after the wait, since with several rows selected the outline shows a combined result
    // that exists only once its walk is done. It is what must still be shown when the key goes to
    // the outline.
    const ShownWalkRef shown = window.results()->outline().result();
    QWidget* focused =
        fileListFocused ? static_cast<QWidget*>(window.fileList()->view()) : window.results()->outlineView();
    focused->setFocus();
    // Asks the window for its focus widget, which is known even if the desktop has not made the
    // window active, so the test does not depend on having the keyboard focus.
    QCOMPARE(window.window()->focusWidget(), focused);
    const int refreshes = window.refreshes;

    QTest::keyClick(focused, Qt::Key(key));

    QCOMPARE(listedNames(window), remaining);
    // One refresh for one key press in the file list, whether it removes two rows, one or none:
    // the row with nothing selected expects it as well. A key in the outline causes none.
    QCOMPARE(window.refreshes, refreshes + (fileListFocused ? 1 : 0));
    // The outline follows the selection: the removed files were all of it.
    QCOMPARE(window.results()->outline().result(), fileListFocused ? nullptr : shown);
    // Ties the two sides together: the outline has no rows exactly when it has no result, so rows
    // of a removed file cannot linger.
    QCOMPARE(window.results()->outlineView()->model()->rowCount() == 0, !window.results()->outline().result());
  }

  void tabLeavesEachViewWithoutMovingItsRow_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("key");
    // These are object names, by which the test finds each view in the window; renaming one in the
    // window makes the lookup below fail.
    for (const char* view : {"fileListView", "resultsView", "treeView", "symbolsTree"}) {
      QTest::newRow(qPrintable(QString(view) + ", Tab")) << view << int(Qt::Key_Tab);
      QTest::newRow(qPrintable(QString(view) + ", Shift+Tab")) << view << int(Qt::Key_Backtab);
    }
  }
  // Tab and Shift+Tab move the focus to the next or previous control, out of every view as
  // everywhere else in the window; they never move the current cell, which in the file list
  // would select the next file and walk it.
  void tabLeavesEachViewWithoutMovingItsRow() {
    QFETCH(QString, view);
    QFETCH(int, key);
    RecordingWindow window;
    window.inspections().addFiles(copiesOfExecutable(testName(), {"a", "b"}));
    QVERIFY(waitForInspections(window));
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(window.window()));
    auto* shown = window.window()->findChild<QAbstractItemView*>(view);
    QVERIFY(shown);
    // A view on a tab page of its own is shown with its page.
    for (QWidget* widget = shown; widget->parentWidget() != nullptr; widget = widget->parentWidget())
      if (auto* pages = qobject_cast<QStackedWidget*>(widget->parentWidget())) pages->setCurrentWidget(widget);
    // The loop above climbs from the view to the window and brings forward the page it sits on in
    // each stack it meets, so nested tab pages work too. A hidden view could not take the focus.
    QVERIFY(waitForInspections(window));
    const QModelIndex first = shown->model()->index(0, 0);
    shown->setCurrentIndex(first);
    QVERIFY(waitForInspections(window));
    // The starting point is recorded after the current cell is set, because in the file list that
    // step itself can change the selection. What differs afterwards is then due to the key alone.
    const std::vector<std::string> selected = window.fileList()->selectedPaths();
    const std::size_t walks = window.walks.size();
    shown->setFocus();
    QCOMPARE(window.window()->focusWidget(), shown);

    // Qt delivers Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set, so
    // both are sent.
    QTest::keyClick(shown, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QVERIFY(waitForInspections(window));

    // Only leaving the view is required; which control comes next is not fixed here, so the layout
    // may change without breaking the test.
    QVERIFY2(window.window()->focusWidget() != shown, qPrintable(view));
    QCOMPARE(shown->currentIndex(), first);
    QCOMPARE(window.fileList()->selectedPaths(), selected);
    QCOMPARE(window.walks.size(), walks);
  }

  // A path that does not exist is listed with a finding of its own, explained as the user's
  // to check, not as a library that the loader could not find.
  void aPathThatDoesNotExistIsSaidToBeSo() {
    // The folder is real but nothing named Gone.app is created in it, so only the last component
    // is missing.
    const std::string gone = (obrelle::testing::scratchDirectory(testName()) / "Gone.app").string();
    RecordingWindow window;
    window.inspections().addFiles({gone});
    QVERIFY(waitForInspections(window));
    // Unlike a file that the tool cannot read, which gets no row, a missing path is listed with a
    // result, and the problem is a finding in that result.
    QCOMPARE(window.fileList()->model().paths(), std::vector<std::string>{gone});
    QVERIFY(window.results()->outline().result());
    const WalkedFile* record = window.results()->outline().result()->file(gone);
    QVERIFY(record);
    QCOMPARE(record->findings.size(), 1u);
    QCOMPARE(record->findings[0].code, "input-not-found");
    // Making the file's row current is what fills the details pane, which is read next.
    window.results()->outlineView()->setCurrentIndex(window.results()->outlineView()->model()->index(0, 0));
    const QString details = window.detailsPane()->details()->toPlainText();
    QVERIFY2(details.contains(QString::fromStdString("error [input-not-found]: no such file or folder " + gone)),
             qPrintable(details));
    QVERIFY2(details.contains("The path you gave does not exist"), qPrintable(details));
    // The negative half matters as much: a path typed wrongly must not be described in the words
    // used for a dependency that was not found.
    QVERIFY2(!details.contains("missing-library") && !details.contains("loader"), qPrintable(details));
  }

  // One file that cannot be read among several: the message names it, and the files after it
  // are still inspected and listed.
  void aFailingFileAmongSeveralIsNamedAndTheOthersAreAdded() {
    // The unreadable file is in the middle, so the test sees both that the earlier one is kept and
    // that the work goes on to the later one.
    const auto paths = copiesOfExecutable(testName(), {"first", "broken", "third"});
    ReferenceTool fussy(toolThatCannotReadBrokenFiles(testName() + ".tool").string());
    RecordingWindow window;
    const auto data = dragData({fileUrl(paths[0]), fileUrl(paths[1]), fileUrl(paths[2])});

    dropOnto(window.fileList()->view()->viewport(), *data);
    QVERIFY(waitForInspections(window));

    QCOMPARE(listedNames(window), (QStringList{"first", "third"}));
    QCOMPARE(window.fileList()->view()->model()->rowCount(), 2);
    // The whole message is compared: the path, then the exception's name, then its reason. The
    // reason must match to the letter, so its wording can be changed only together with this text.
    QCOMPARE(window.window()->statusBar()->currentMessage(),
             QString::fromStdString("Could not inspect " + paths[1] +
                                    ": NSInternalInconsistencyException: otool has changed it's output format"));
    QVERIFY2(!QGuiApplication::overrideCursor(), "no busy cursor: the window goes on answering");
    QCOMPARE(window.fileList()->selectedPaths(), std::vector<std::string>{paths[0]});
  }

  void aToolThatCannotStartIsReportedAndTheApplicationGoesOn() {
    const auto paths = copiesOfExecutable(testName(), {"tool", "other"});
    RecordingWindow window;
    {
      // The inner block limits the life of this tool. It is gone before the working one is built
      // below, so the two replacements do not overlap.
      ReferenceTool missing("/nonexistent/otool");
      // A missing file is listed without running the tool. It sits beside the real one so that
      // the list's order (by full path) does not depend on where the build tree is.
      const std::string placeholder = std::filesystem::path(paths[0]).parent_path() / "placeholder-never-inspected";
      window.inspections().addFiles({placeholder});
      // The handler itself must succeed although neither file can be inspected: the failure is
      // reported later, through the status bar, and does not leave addFiles() as an exception.
      QVERIFY(window.runHandler([&] { window.inspections().addFiles({paths[0], paths[1]}); }));
      QVERIFY(waitForInspections(window));
      const QString message = window.window()->statusBar()->currentMessage();
      // Two failures share one message, which gives their number, both paths and the tool that
      // would not start. A separate message for each file would leave only the last one visible in
      // the status bar.
      QVERIFY2(message.startsWith("Could not inspect 2 files: ") &&
                   message.contains(QString::fromStdString(paths[0])) &&
                   message.contains(QString::fromStdString(paths[1])) && message.contains("/nonexistent/otool"),
               qPrintable(message));
      QCOMPARE(listedNames(window), QStringList{"placeholder-never-inspected"});
    }
    ReferenceTool working;
    // A file that failed was not listed, so it can be added again and is inspected now that the
    // tool runs; an entry kept from the failure would make this a path already known.
    QVERIFY(window.runHandler([&] { window.inspections().addFiles({paths[0]}); }));
    QVERIFY(waitForInspections(window));
    QCOMPARE(listedNames(window), (QStringList{"placeholder-never-inspected", "tool"}));
  }

  void aFailureInsideASelectionKeepsTheMaster() {
    FailingWindow window;
    window.inspections().addFiles(copiesOfExecutable(testName(), {"a", "b"}));
    QVERIFY(waitForInspections(window));
    // One row shows the result stored when the file was added. This is the state that the failure
    // below must leave in place.
    selectRows(window, {0});
    const ShownWalkRef shown = window.results()->outline().result();
    // Set only after both files have been inspected one by one, so that the walk that fails is the
    // combined one for rows 0 and 1.
    window.fail = true;
    selectRows(window, {0, 1});
    QVERIFY(waitForInspections(window));
    QCOMPARE(window.results()->outline().result(), shown);
    // The failure belongs to the selection and not to one added file, so the message has no "Could
    // not inspect" and no path in front.
    QCOMPARE(window.window()->statusBar()->currentMessage(),
             "NSInternalInconsistencyException: otool has changed it's output format");
  }

  void theApplicationCatchesWhatLeavesAnyEventHandler() {
    auto* app = qobject_cast<ObrelleApplication*>(QCoreApplication::instance());
    QVERIFY(app);
    std::vector<std::string> reported;
    // Takes the place of the normal reporting, so the message can be compared as text.
    app->setFailureReporter([&](const std::string& message) { reported.push_back(message); });
    ThrowingObject object;
    QEvent event(QEvent::User);
    // The exception must not come out of sendEvent(): the application catches it on the way and
    // answers false, as for an event that nobody handled.
    QCOMPARE(QCoreApplication::sendEvent(&object, &event), false);
    // The reporter refers to a local vector and must not stay installed once this function has
    // returned.
    app->setFailureReporter(nullptr);
    // The text given to AssertionFailure is the condition only; the exception's name and "Invalid
    // parameter not satisfying: " are added around it. Exactly one report is expected for one
    // event.
    QCOMPARE(reported,
             std::vector<std::string>{"NSInternalInconsistencyException: Invalid parameter not satisfying: handled"});
  }

  void commandLinePathsAreMadeAbsolute_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("relative") << QStringList{"Foo.app"} << QStringList{"/home/dev/Foo.app"};
    // The dots stay because a ".." can be resolved correctly only by following the links before
    // it, and this step works before any link has been looked at.
    QTest::newRow("relative with dots, kept as typed")
        << QStringList{"../build/./Foo.app"} << QStringList{"/home/dev/../build/./Foo.app"};
    QTest::newRow("absolute, in order") << QStringList{"/b/Tool", "a", "/a/Lib.dylib"}
                                        << QStringList{"/b/Tool", "/home/dev/a", "/a/Lib.dylib"};
    QTest::newRow("an empty argument names nothing") << QStringList{""} << QStringList{};
    // Only the first "--" is a separator and disappears. What follows is taken literally, so
    // "--help" and even a second "--" become paths in the working folder.
    QTest::newRow("after --, an option's look-alike is a path")
        << QStringList{"a", "--", "--help", "--"} << QStringList{"/home/dev/a", "/home/dev/--help", "/home/dev/--"};
  }
  void commandLinePathsAreMadeAbsolute() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    QStringList result;
    for (const std::string& path : pathsFromArguments(arguments, "/home/dev")) result << QString::fromStdString(path);
    QCOMPARE(result, paths);
  }

  // The system root chosen in the window judges every listed file again, and is still the
  // choice in the next run; without a choice, OBRELLE_SDK gives it.
  void theSystemRootIsKeptBetweenRunsAndJudgesAgain() {
    // Three separate folders: one for the saved settings, one that will count as a system root and
    // one left empty, to be refused.
    QTemporaryDir config;
    QTemporaryDir root;
    QTemporaryDir notARoot;
    QVERIFY(QDir(root.path()).mkpath("usr/lib"));
    // Must be set before a window is built, so that the choice is saved in the temporary folder
    // and not in the settings of the user who runs the tests. Both windows below see the same
    // folder, which is what makes the second a "next run".
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qunsetenv("OBRELLE_SDK");
    const std::string systemName = "/usr/lib/libobrelle-window.dylib";
    FixtureRecipe library;
    library.name = "libobrelle-window.dylib";
    library.kind = FixtureKind::Dylib;
    library.source = "int window_function(void) { return 0; }\n";
    // A program linked against a library records its install name, not the place where it was
    // built. The program here therefore asks for a file in /usr/lib, although the fixture is
    // somewhere else.
    library.installName = systemName;
    FixtureRecipe program;
    program.name = "uses-system";
    program.source = "int main(void) { return 0; }\n";
    program.libraries = {buildFixture(library)};
    // The copy serves only to get a path in this test's own folder; its content is replaced by the
    // program that needs the system library.
    const std::string path = copiesOfExecutable(testName(), {"unused"}).front();
    std::filesystem::copy_file(buildFixture(program), path, std::filesystem::copy_options::overwrite_existing);

    // The worst severity of the system library's own findings; none when it is not there.
    auto systemSeverity = [&](const MainWindow& window) -> std::optional<Severity> {
      const ShownWalkRef result = window.fileList()->model().resultOf(path);
      // Handles both gaps, no result for the program and no entry for the library, by giving
      // nothing, which is unequal to any severity expected below.
      const WalkedFile* file = result ? result->file(systemName) : nullptr;
      return file ? std::optional(worstSeverity(file->findings)) : std::nullopt;
    };
    {
      MainWindow window;
      QVERIFY(!window.inspections().systemRoot());
      // That system libraries go unchecked is said from the start, until a root is chosen.
      QVERIFY(!window.systemRootLabel()->isHidden());
      QVERIFY(window.systemRootLabel()->text().contains("choose a system root"));
      window.inspections().addFiles({path});
      QVERIFY(waitForInspections(window));
      // Without a root nothing can be said about whether the library exists, so its absence is
      // only remarked on.
      QCOMPARE(systemSeverity(window), std::optional(Severity::Comment));
      // A folder with neither usr/lib nor System/Library is refused, and said why.
      window.inspections().setSystemRoot(notARoot.path().toStdString());
      // Checked without waiting: a refused folder must not start an inspection at all.
      QVERIFY(!window.inspections().isBusy());
      QVERIFY(!window.inspections().systemRoot());
      const QString refusal = window.window()->statusBar()->currentMessage();
      QVERIFY2(refusal.startsWith(notARoot.path() + " is no system root: a system root is a macOS SDK") &&
                   refusal.contains("usr/lib or System/Library"),
               qPrintable(refusal));
      QVERIFY2(!window.systemRootLabel()->isHidden(), "a refused root changes nothing");
      // This root has the usr/lib folder but nothing in it. The library can now be looked for and
      // is known to be absent, so the same file, without being added again, goes from Comment to
      // Error.
      window.inspections().setSystemRoot(root.path().toStdString());
      QVERIFY(waitForInspections(window));
      QVERIFY(window.systemRootLabel()->isHidden());
      QCOMPARE(systemSeverity(window), std::optional(Severity::Error));
      QVERIFY(window.window()->statusBar()->currentMessage().contains(root.path()));
    }
    // Built after the first window is destroyed, and never told of a root, so the value it reports
    // can only come from the saved settings.
    MainWindow nextRun;
    QCOMPARE(nextRun.inspections().systemRoot(), std::optional<std::string>(root.path().toStdString()));
    QVERIFY(nextRun.systemRootLabel()->isHidden());
    nextRun.window()->findChild<QAction*>("forgetSystemRootAction")->trigger();
    QVERIFY(!nextRun.inspections().systemRoot());
    QVERIFY(!nextRun.systemRootLabel()->isHidden());
    // The environment is read when systemRoot() is called, since the window already exists at this
    // point. It counts here only because the saved choice was forgotten just before.
    qputenv("OBRELLE_SDK", "/from/the/environment");
    QCOMPARE(nextRun.inspections().systemRoot(), std::optional<std::string>("/from/the/environment"));
    // The variable belongs to the process, so it is removed again for the tests that follow.
    qunsetenv("OBRELLE_SDK");
  }

  void theFileListModelPassesTheModelTester() {
    const auto paths = copiesOfExecutable(testName(), {"x", "Y", "z"});
    RecordingWindow window;
    // Attached while the list is still empty, so that it watches the insertions and removals below
    // and not just the finished model; a broken rule is reported as a failure of this test.
    QAbstractItemModelTester tester(window.fileList()->view()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    window.inspections().addFiles({paths[0]});
    // A second call with no wait after the first, so files may be added while earlier ones are
    // still being inspected.
    window.inspections().addFiles({paths[1], paths[2]});
    QVERIFY(waitForInspections(window));
    // The list reads Y, x, z, so rows 0 and 2 are not neighbours and must be removed as two
    // separate ranges. Removing the first shifts the second from row 2 to row 1, a usual place for
    // index errors.
    selectRows(window, {0, 2});
    window.fileList()->removeSelectedFiles();
    QCOMPARE(listedNames(window), QStringList{"x"});
  }

 private:
  // Present for the length of one test: filled by init() and emptied by cleanup().
  std::unique_ptr<ReferenceTool> tool_;
};

// The application must be an ObrelleApplication and must exist before any window: the test of
// event handlers casts the running instance to that type. qExec() returns the number of failed
// tests, so the exit status is zero only when none failed.
int main(int argc, char** argv) {
  ObrelleApplication app(argc, argv);
  FileListTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "FileListTest.moc"
