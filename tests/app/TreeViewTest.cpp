// The Tree view: its model's shape (parents, depth, load order, files met again, libraries
// not found), the tab kept between runs, the details pane in both views, going from a row to
// its file's row, the main executable first in the outline, and a real inspected bundle.
#include <QAbstractItemModelTester>
#include <QBrush>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "app/AppTestSupport.h"
#include "app/DependencyTreeModel.h"
#include "app/DetailsView.h"
#include "app/ObrelleApplication.h"
#include "app/ResultsModel.h"
#include "app/StoredSettings.h"
#include "support/HandMadeWalk.h"

using namespace obrelle;
using namespace obrelle::apptest;

namespace {

std::string testName() { return QTest::currentTestFunction(); }

// A file at path that loads each of libraries (install name, where it was found).
WalkedFile fileLoading(const std::string& path, const std::vector<std::pair<std::string, std::string>>& libraries) {
  test::HandMadeFile file(path);
  for (const auto& [name, at] : libraries) file.library(name, at);
  return file.take();
}

// /z/App loads libzeta, then liba; libzeta loads liba too, which loads libdeep; liba loads a
// library that is missing. A file no one loads (/a/Lonely) sorts before the main executable.
ShownWalkRef program() {
  std::vector<WalkedFile> files;
  files.push_back(
      fileLoading("/z/App", {{"/z/libzeta.dylib", "/z/libzeta.dylib"}, {"@rpath/liba.dylib", "/z/liba.dylib"}}));
  files.push_back(fileLoading("/z/libzeta.dylib", {{"@rpath/liba.dylib", "/z/liba.dylib"}}));
  files.push_back(test::HandMadeFile("/z/liba.dylib")
                      .finding(Severity::Warning, "", "an old library")
                      .library("/z/libdeep.dylib", "/z/libdeep.dylib")
                      .library("@rpath/libgone.dylib")
                      .libraryFinding(Severity::Error, code::kMissingLibrary, "library not found")
                      .triedPaths({"/z/Frameworks/libgone.dylib"})
                      .take());
  files.push_back(fileLoading("/z/libdeep.dylib", {}));
  WalkedFile gone = test::notFoundFile("@rpath/libgone.dylib");
  gone.findings = {{"library not found", "", Severity::Error}};
  files.push_back(std::move(gone));
  files.push_back(fileLoading("/a/Lonely", {}));
  return test::shownWalkOf(std::move(files));
}

// A chain of libraries /deep/lib0 ... /deep/lib(depth - 1), each loading the next; the last
// loads the first when cycle, else /deep/lib(depth), which loads nothing.
ShownWalkRef chain(int depth, bool cycle) {
  std::vector<WalkedFile> files;
  for (int i = 0; i < depth; ++i) {
    const std::string next = "/deep/lib" + std::to_string(cycle ? (i + 1) % depth : i + 1);
    files.push_back(fileLoading("/deep/lib" + std::to_string(i), {{next, next}}));
  }
  if (!cycle) files.push_back(fileLoading("/deep/lib" + std::to_string(depth), {}));
  return test::shownWalkOf(std::move(files));
}

// Every row's label, indented two spaces a level, depth first.
QStringList rowsOf(const QAbstractItemModel& model, const QModelIndex& parent = {}, int depth = 0) {
  QStringList rows;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    rows << QString(depth * 2, ' ') + model.data(index).toString();
    rows << rowsOf(model, index, depth + 1);
  }
  return rows;
}

QModelIndex at(const QAbstractItemModel& model, std::initializer_list<int> rows) {
  QModelIndex index;
  for (const int row : rows) index = model.index(row, 0, index);
  return index;
}

// Each test begins with the outline shown and every severity shown.
void forgetShownView() {
  storedSettings()->remove(QStringLiteral("resultsView"));
  storedSettings()->remove(QStringLiteral("hiddenSeverities"));
}

}  // namespace

class TreeViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { forgetShownView(); }
  void cleanup() { forgetShownView(); }

  // The tree report's shape: each library under its loader in load order, to any depth, a
  // file met again as a leaf that names its first place, a missing library as an error leaf.
  void theModelShowsEachLibraryUnderItsLoader() {
    DependencyTreeModel model({"path", "version"}, {"Path", "Version"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setResult(program(), {"/z/App"});
    const QStringList expected{
        "/z/App",
        "  /z/libzeta.dylib",
        "    @rpath/liba.dylib",
        "      /z/libdeep.dylib",
        "      @rpath/libgone.dylib",
        "  @rpath/liba.dylib (shown above)",
        "/a/Lonely",
    };
    QCOMPARE(rowsOf(model), expected);

    const QModelIndex again = at(model, {0, 1});
    QVERIFY(!model.hasChildren(again));
    QCOMPARE(model.firstPlaceOf(again), at(model, {0, 0, 0}));
    QCOMPARE(model.firstPlaceOf(at(model, {0, 0})), at(model, {0, 0}));
    QCOMPARE(model.parent(at(model, {0, 0, 0, 1})), at(model, {0, 0, 0}));
    QCOMPARE(model.indexOfKey("/z/liba.dylib"), at(model, {0, 0, 0}));
    QVERIFY(!model.indexOfKey("/nowhere").isValid());
    // The path column's tooltip says where the file is, whatever name loaded it.
    QCOMPARE(model.data(again, Qt::ToolTipRole).toString(), QString("/z/liba.dylib"));

    // A missing library: an error leaf, red, with the error's icon; its first place keeps the
    // file's own warning, which a place met again does not repeat.
    const QModelIndex gone = at(model, {0, 0, 0, 1});
    QVERIFY(!model.hasChildren(gone));
    QVERIFY(model.itemOf(gone)->record() != nullptr);
    QCOMPARE(worstSeverity(model.itemOf(gone)->entry()->findings), Severity::Error);
    QCOMPARE(model.data(gone, Qt::BackgroundRole).value<QBrush>().color(), QColor::fromRgbF(1.0f, 0.0f, 0.0f));
    QVERIFY(!model.data(gone, Qt::DecorationRole).isNull());
    QVERIFY(!model.data(at(model, {0, 0, 0}), Qt::DecorationRole).isNull());
    QVERIFY(model.data(again, Qt::DecorationRole).isNull());

    // Without roots, the records stand as roots of their own in the order of their keys.
    model.setResult(program(), {});
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("/a/Lonely"));
    model.setResult(nullptr, {});
    QCOMPARE(model.rowCount(), 0);
  }

  // A chain of libraries thousands deep and a cycle stay finite and open to any depth.
  void deepChainsAndCyclesStayFinite() {
    const int depth = 3000;
    DependencyTreeModel model({"path"}, {"Path"});
    model.setResult(chain(depth, true), {"/deep/lib0"});
    QModelIndex index = model.index(0, 0);
    int levels = 0;
    while (model.rowCount(index) > 0) {
      index = model.index(0, 0, index);
      ++levels;
    }
    QCOMPARE(levels, depth);
    QCOMPARE(model.data(index).toString(), QString("/deep/lib0 (shown above)"));
    QCOMPARE(model.firstPlaceOf(index), model.index(0, 0));
  }

  // Past dozens of levels a name stays in sight: the paths' column takes the indentation of the
  // deepest row besides the name, and the view scrolls sideways; going to a deep row shows it.
  void namesStayInSightAtAnyDepth() {
    const int depth = 60;
    const ShownWalkRef result = chain(depth, false);
    MainWindow window;
    window.window()->resize(900, 600);
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    window.results()->showTreeView(true);
    window.setResult(result, {"/deep/lib0"});
    QTreeView* view = window.results()->treeView();
    QVERIFY(view->columnWidth(0) > (depth + 1) * view->indentation());
    QVERIFY(window.results()->selectFile("/deep/lib60"));
    const QRect row = view->visualRect(view->currentIndex());
    QVERIFY2(row.isValid() && view->viewport()->rect().intersects(row), "the deep row is scrolled into view");
  }

  // The outline stays the default; the Tree view, once chosen, is shown again in the next
  // window. The details pane follows the current row of the view shown.
  void theTabIsKeptAndTheDetailsFollowTheViewShown() {
    {
      MainWindow window;
      QVERIFY(!window.results()->isTreeViewShown());
      window.setResult(program(), {"/z/App"});
      window.results()->outlineView()->setCurrentIndex(at(*window.results()->outlineView()->model(), {0}));
      QVERIFY(window.detailsPane()->details()->toPlainText().startsWith("/z/App"));
      window.results()->tabs()->setCurrentIndex(1);
      QVERIFY(window.results()->isTreeViewShown());
      QVERIFY2(window.detailsPane()->details()->toPlainText().isEmpty(), "nothing is current in the tree yet");
      window.results()->treeView()->setCurrentIndex(at(*window.results()->treeView()->model(), {0, 0, 0, 1}));
      const QString gone = window.detailsPane()->details()->toPlainText();
      QVERIFY2(gone.contains("error [missing-library]: library not found") && gone.contains("libgone"),
               qPrintable(gone));
    }
    MainWindow next;
    QVERIFY(next.results()->isTreeViewShown());
    next.results()->showTreeView(false);
    QVERIFY(!MainWindow().results()->isTreeViewShown());
  }

  // Double-click on a row shown above goes to its first place, opening the rows above it.
  void doubleClickOnARowShownAboveSelectsItsFirstPlace() {
    MainWindow window;
    window.results()->showTreeView(true);
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    window.setResult(program(), {"/z/App"});
    QTreeView* tree = window.results()->treeView();
    const QModelIndex again = at(*window.results()->treeView()->model(), {0, 1});
    QVERIFY(!tree->isExpanded(at(*window.results()->treeView()->model(), {0, 0})));
    const QPoint centre = tree->visualRect(again).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(tree->currentIndex(), at(*window.results()->treeView()->model(), {0, 0, 0}));
    QVERIFY(tree->isExpanded(at(*window.results()->treeView()->model(), {0, 0})));
    QVERIFY(tree->selectionModel()->isRowSelected(0, at(*window.results()->treeView()->model(), {0, 0})));

    // Return does the same from the keyboard.
    tree->setCurrentIndex(again);
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(tree->currentIndex(), at(*window.results()->treeView()->model(), {0, 0, 0}));
  }

  // The main executable's row stands first in the outline; the others keep the order of
  // their names.
  void theOutlineShowsTheMainExecutableFirst() {
    MainWindow window;
    window.setResult(program(), {"/z/libzeta.dylib", "/z/App"});
    std::vector<std::string> keys = window.results()->filter().shownFileKeys();
    QCOMPARE(keys.front(), std::string("/z/libzeta.dylib"));
    keys.erase(keys.begin());
    QCOMPARE(keys, (std::vector<std::string>{"/z/App", "/a/Lonely", "/z/liba.dylib", "/z/libdeep.dylib",
                                             "@rpath/libgone.dylib"}));
  }

  // A file's details name the files that load it, each a link to its row; a library entry's
  // row in the outline leads to its file's own row on double-click.
  void loadedByLinksAndLibraryRowsLeadToTheirFilesRows() {
    MainWindow window;
    window.setResult(program(), {"/z/App"});
    QTreeView* outline = window.results()->outlineView();
    const QAbstractItemModel& model = *outline->model();
    auto rowOfKey = [&](const std::string& key) {
      for (int row = 0; row < model.rowCount(); ++row)
        if (ResultsModel::itemOf(model.index(row, 0))->key() == key) return model.index(row, 0);
      return QModelIndex();
    };
    outline->setCurrentIndex(rowOfKey("/z/liba.dylib"));
    const QString html = window.detailsPane()->details()->toHtml();
    QVERIFY2(window.detailsPane()->details()->toPlainText().contains("Loaded by:\n/z/App\n/z/libzeta.dylib"),
             qPrintable(window.detailsPane()->details()->toPlainText()));
    QVERIFY2(html.contains("select:/z/libzeta.dylib"), qPrintable(html));

    emit window.detailsPane()->details()->anchorClicked(QUrl("select:/z/libzeta.dylib"));
    QCOMPARE(outline->currentIndex(), rowOfKey("/z/libzeta.dylib"));

    // The library entry under libzeta leads to liba's own row.
    const QModelIndex entry = model.index(0, 0, rowOfKey("/z/libzeta.dylib"));
    window.results()->goToFileOfRow(entry);
    QCOMPARE(outline->currentIndex(), rowOfKey("/z/liba.dylib"));
    outline->setCurrentIndex(entry);
    QTest::keyClick(outline, Qt::Key_Return);
    QCOMPARE(outline->currentIndex(), rowOfKey("/z/liba.dylib"));

    // In the Tree view, the link goes to the file's first place.
    window.results()->showTreeView(true);
    emit window.detailsPane()->details()->anchorClicked(QUrl("select:/z/liba.dylib"));
    QCOMPARE(window.results()->treeView()->currentIndex(), at(*window.results()->treeView()->model(), {0, 0, 0}));
    QVERIFY(window.detailsPane()->details()->toPlainText().contains("Loaded by:"));

    // A file the view does not show is said so, and nothing moves.
    QVERIFY(!window.results()->selectFile("/not/shown"));
    QCOMPARE(window.results()->treeView()->currentIndex(), at(*window.results()->treeView()->model(), {0, 0, 0}));
  }

  // The outline's filter filters the tree as well: a row shows when it matches or a row
  // beneath it does, and a row shown above whose first place is hidden says so.
  void theFilterAppliesToTheTreeToo() {
    MainWindow window;
    window.results()->showTreeView(true);
    window.setResult(program(), {"/z/App"});
    const QAbstractItemModel& shown = *window.results()->treeView()->model();
    window.results()->setFilter("libdeep", false);
    QCOMPARE(rowsOf(shown),
             (QStringList{"/z/App", "  /z/libzeta.dylib", "    @rpath/liba.dylib", "      /z/libdeep.dylib"}));
    QVERIFY2(window.results()->treeView()->isExpanded(at(shown, {0, 0, 0})), "what a filter leaves is opened");

    window.results()->setFilter("", false);
    // Errors hidden: the missing library goes; liba, with a warning, stays.
    window.results()->setShownSeverities({false, true, true});
    QCOMPARE(rowsOf(shown), (QStringList{"/z/App", "  /z/libzeta.dylib", "    @rpath/liba.dylib",
                                         "      /z/libdeep.dylib", "  @rpath/liba.dylib (shown above)", "/a/Lonely"}));
    window.results()->setShownSeverities({});
    window.results()->setFilter("(shown", false);  // no row's path holds it
    QCOMPARE(shown.rowCount(), 0);
    window.results()->setFilter("liba", false);
    const QModelIndex again = at(shown, {0, 1});
    QCOMPARE(shown.data(again).toString(), QString("@rpath/liba.dylib (shown above)"));
    window.results()->goToFileOfRow(again);
    QCOMPARE(window.results()->treeView()->currentIndex(), at(shown, {0, 0, 0}));

    // With warnings hidden, liba's first place (its own warning) goes; the later place stays,
    // and going to the first place says why it cannot.
    window.results()->setShownSeverities({true, false, true});
    QCOMPARE(rowsOf(shown), (QStringList{"/z/App", "  @rpath/liba.dylib (shown above)"}));
    window.results()->goToFileOfRow(at(shown, {0, 0}));
    QCOMPARE(window.window()->statusBar()->currentMessage(), QString("Its first place is hidden by the filter"));
    window.results()->setShownSeverities({});
    window.results()->setFilter("", false);
  }

  // A filter that leaves more rows than are opened whole still opens the way to each row it
  // matches, however deep; Expand All and Collapse All act on the view shown.
  void theFilterOpensTheWayToDeepMatchesAndExpandAllOpensEveryRow() {
    // /z/App loads a chain of three libraries, then 600 others.
    std::vector<WalkedFile> files;
    std::vector<std::pair<std::string, std::string>> libraries{{"/z/chain1.dylib", "/z/chain1.dylib"}};
    for (int i = 0; i < 600; ++i) {
      const std::string name = "/z/lib" + std::to_string(i) + ".dylib";
      libraries.emplace_back(name, name);
      files.push_back(fileLoading(name, {}));
    }
    files.push_back(fileLoading("/z/App", libraries));
    for (int link = 1; link <= 3; ++link) {
      const std::string name = "/z/chain" + std::to_string(link) + ".dylib";
      const std::string next = "/z/chain" + std::to_string(link + 1) + ".dylib";
      files.push_back(fileLoading(name, {{next, next}}));
    }
    files.push_back(fileLoading("/z/chain4.dylib", {}));
    const ShownWalkRef result = test::shownWalkOf(std::move(files));

    MainWindow window;
    window.results()->showTreeView(true);
    window.setResult(result, {"/z/App"});
    QTreeView* view = window.results()->treeView();
    const QAbstractItemModel& shown = *view->model();
    window.results()->setFilter("/z/", false);
    QCOMPARE(shown.rowCount(at(shown, {0})), 601);
    const QModelIndex deepest = at(shown, {0, 0, 0, 0, 0});
    QCOMPARE(shown.data(deepest).toString(), QString("/z/chain4.dylib"));
    for (QModelIndex above = deepest.parent(); above.isValid(); above = above.parent())
      QVERIFY2(view->isExpanded(above), qPrintable(shown.data(above).toString()));

    window.results()->collapseAll();
    QVERIFY(!view->isExpanded(at(shown, {0})));
    window.results()->expandAll();
    QVERIFY(view->isExpanded(at(shown, {0, 0, 0, 0})));
    window.results()->showTreeView(false);
    window.results()->collapseAll();
    QVERIFY(!window.results()->outlineView()->isExpanded(window.results()->outlineView()->model()->index(0, 0)));
    QVERIFY2(view->isExpanded(at(shown, {0, 0, 0, 0})), "only the view shown");
    window.results()->setFilter("", false);
  }

  // A real inspection: the bundle's executable at the top, its missing library an error leaf.
  void aRealBundleInTheTreeView() {
    ReferenceTool tool;
    MainWindow window;
    window.results()->showTreeView(true);
    window.inspections().addFiles({demoApplication(testName()).string()});
    QVERIFY(waitForInspections(window));
    const DependencyTreeModel& tree = window.results()->tree();
    QVERIFY(tree.rowCount() >= 1);
    QVERIFY2(tree.data(tree.index(0, 0)).toString().endsWith("Contents/MacOS/Demo"),
             qPrintable(tree.data(tree.index(0, 0)).toString()));
    QStringList libraries;
    for (int row = 0; row < tree.rowCount(tree.index(0, 0)); ++row)
      libraries << tree.data(tree.index(row, 0, tree.index(0, 0))).toString();
    QVERIFY2(
        libraries.size() == 3 && libraries[0].endsWith("libhelper.dylib") && libraries[1].endsWith("libgone.dylib"),
        qPrintable(libraries.join(", ")));
    const QModelIndex gone = tree.index(1, 0, tree.index(0, 0));
    QVERIFY(!tree.hasChildren(gone));
    QVERIFY(!tree.data(gone, Qt::DecorationRole).isNull());

    // A filter that leaves nothing says so over the tree, as over the outline.
    auto* hint = window.results()->treeView()->viewport()->findChild<QLabel*>("treeHint");
    QVERIFY(hint != nullptr);
    window.results()->setFilter("no such text", false);
    QCOMPARE(hint->text(), QString("No row matches the filter"));
    window.results()->setFilter("", false);
    QVERIFY(hint->text().isEmpty());
  }
};

int main(int argc, char** argv) {
  ObrelleApplication app(argc, argv);
  TreeViewTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "TreeViewTest.moc"
