// Archives opened in the window: their programs listed and shown under the archive's name,
// their unpacked folders kept only while the list holds a file of them, and the archives that
// are refused. The archives are built here with python3's zipfile.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppTestSupport.h"
#include "app/DetailsView.h"
#include "app/ProblemsModel.h"
#include "app/ReportExport.h"
#include "app/SymbolsModel.h"
#include "app/SymbolsView.h"
#include "support/MachOFixtures.h"

using namespace obrelle;
using namespace obrelle::apptest;

namespace {

std::string testName() {
  return QTest::currentTestFunction() + std::string(".") + (QTest::currentDataTag() ? QTest::currentDataTag() : "");
}

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a python3 program with "out" the archive's path and "tree" a folder; answers out.
fs::path built(const fs::path& out, const std::string& program, const fs::path& tree = {}) {
  const fs::path script = out.string() + ".py";
  std::ofstream(script) << "import os, sys, zipfile\nout, tree = sys.argv[1], sys.argv[2]\n" << program;
  const std::string command = "python3 '" + script.string() + "' '" + out.string() + "' '" + tree.string() + "'";
  if (std::system(command.c_str()) != 0) qFatal("could not build %s", out.c_str());
  return out;
}

// The folder zipped whole, each file under its path from the folder, with its mode.
fs::path zipOf(const fs::path& folder, const fs::path& zip) {
  return built(zip,
               "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)\n"
               "for root, dirs, files in sorted(os.walk(tree)):\n"
               "    for name in sorted(files):\n"
               "        full = os.path.join(root, name)\n"
               "        z.write(full, os.path.relpath(full, tree))\n"
               "z.close()\n",
               folder);
}

// The folders that unpacked archives are in now.
std::vector<fs::path> unpackedFolders(const fs::path& temporary) {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(temporary)) folders.push_back(entry.path());
  return folders;
}

// Every text that a model shows or gives as a tooltip, at every depth.
QString everyText(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
  QString text;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    for (int column = 0; column < model.columnCount(parent); ++column) {
      const QModelIndex index = model.index(row, column, parent);
      text += index.data(Qt::DisplayRole).toString() + "\n" + index.data(Qt::ToolTipRole).toString() + "\n";
    }
    text += everyText(model, model.index(row, 0, parent));
  }
  return text;
}

}  // namespace

class ArchivesTest : public QObject {
  Q_OBJECT

 private slots:
  // Archives are unpacked into a folder of this suite's own, so that what is left is seen.
  void initTestCase() {
    temporary_ = obrelle::testing::scratchDirectory("ArchivesTest.tmp");
    // Through Qt, whose test watchdog reads the environment under the same lock.
    qputenv("TMPDIR", QByteArray(temporary_.c_str()));
  }
  void init() { tool_ = std::make_unique<ReferenceTool>(); }
  void cleanup() {
    tool_.reset();
    QVERIFY2(unpackedFolders(temporary_).empty(), "an unpacked folder was left behind");
  }

  // A zipped application dropped on the list: its program is listed, and every view, the
  // export and Copy name its files inside the archive, never the unpacked copy; its findings
  // are those of the application itself.
  void anArchivesProgramsAreShownUnderItsName() {
    const fs::path zip = zipOf(demoApplication(testName()).parent_path(),
                               obrelle::testing::scratchDirectory(testName() + ".zip") / "Demo-1.0.zip");
    const std::string inside = zip.string() + "!/Demo.app/Contents/";
    MainWindow window;
    const auto data = dragData({fileUrl(zip.string())});
    QVERIFY(dropOnto(window.fileList()->view()->viewport(), *data).dropAccepted);
    QVERIFY(waitForInspections(window));

    QCOMPARE(window.fileList()->model().paths(), std::vector<std::string>{inside + "MacOS/Demo"});
    QCOMPARE(window.fileList()->selectedPaths(), std::vector<std::string>{inside + "MacOS/Demo"});
    QCOMPARE(window.window()->windowTitle(), "Demo \u2014 Obrelle");
    const std::vector<fs::path> unpacked = unpackedFolders(temporary_);
    QCOMPARE(unpacked.size(), std::size_t(1));
    const QString hidden = QString::fromStdString(fs::canonical(unpacked.front()).string());
    // The same findings as the application unpacked by hand: the missing library, the older
    // helper.
    QCOMPARE(window.countsLabel()->text(), "3 errors, 2 warnings, 3 comments");
    QVERIFY(window.results()->outline().result()->file(inside + "Frameworks/libhelper.dylib"));

    QTreeView* outline = window.results()->outlineView();
    outline->setCurrentIndex(rowNamed(*outline->model(), "libhelper.dylib"));
    QClipboard* clipboard = QApplication::clipboard();
    outline->setFocus();
    window.copySelection();
    const QString copied = clipboard->text();
    const fs::path exported = zip.parent_path() / "report.json";
    window.exportReport(exported.string(), ReportFormat::Json);
    window.exportReport((zip.parent_path() / "report.txt").string(), ReportFormat::Text);
    window.results()->showTreeView(true);
    const QString seen = everyText(window.fileList()->model()) + everyText(*outline->model()) +
                         everyText(*window.results()->treeView()->model()) + everyText(window.problemsPane()->model()) +
                         window.detailsPane()->details()->toPlainText() + copied +
                         window.mainExecutableLabel()->toolTip() + window.window()->statusBar()->currentMessage() +
                         QString::fromStdString(contentsOf(exported) + contentsOf(zip.parent_path() / "report.txt"));
    for (const QString& shown :
         {QString::fromStdString(inside + "MacOS/Demo"), QString::fromStdString(inside + "Frameworks/libhelper.dylib")})
      QVERIFY2(seen.contains(shown), qPrintable(shown));
    QVERIFY2(!seen.contains(hidden), qPrintable(seen));
    QVERIFY2(copied.startsWith(QString::fromStdString(inside + "Frameworks/libhelper.dylib")), qPrintable(copied));

    // The symbols are read from the unpacked copy of the file.
    window.results()->showTreeView(false);
    window.detailsPane()->setCurrentWidget(window.detailsPane()->symbols());
    outline->setCurrentIndex(rowNamed(*outline->model(), "MacOS/Demo"));
    const QAbstractItemModel& symbols = *window.detailsPane()->symbols()->model();
    QVERIFY(symbols.rowCount() > 0);
    QVERIFY2(!symbols.index(0, 0).data().toString().startsWith("symbols not read"),
             qPrintable(symbols.index(0, 0).data().toString()));
    window.detailsPane()->setCurrentIndex(0);

    // Accepting a finding writes beside the archive, by the file's name inside it, and the
    // next inspection reads it there.
    outline->setCurrentIndex(rowNamed(*outline->model(), "libhelper.dylib"));
    window.ignoreKindHere("compatibility-mismatch");
    QVERIFY(waitForInspections(window));
    QCOMPARE(contentsOf(zip.parent_path() / ".obrelle-ignore"),
             "compatibility-mismatch Demo-1.0.zip!/Demo.app/Contents/Frameworks/libhelper.dylib\n");
    QVERIFY2(window.countsLabel()->text().endsWith("ignored"), qPrintable(window.countsLabel()->text()));
    QVERIFY(!fs::exists(fs::path(hidden.toStdString()) / ".obrelle-ignore"));
  }

  // The unpacked folder goes with the last of the archive's programs taken off the list, and
  // with the window; an archive opened again while it is open is not unpacked again.
  void theUnpackedFolderLastsAsLongAsItsPrograms() {
    const std::vector<std::string> tools = copiesOfExecutable(testName(), {"one", "two"});
    const fs::path zip = zipOf(fs::path(tools.front()).parent_path(),
                               obrelle::testing::scratchDirectory(testName() + ".zip") / "tools.zip");
    {
      MainWindow window;
      window.inspections().addFiles({zip.string()});
      QVERIFY(waitForInspections(window));
      QCOMPARE(window.fileList()->model().paths(),
               (std::vector<std::string>{zip.string() + "!/one", zip.string() + "!/two"}));
      window.inspections().addFiles({zip.string()});
      QVERIFY(waitForInspections(window));
      QCOMPARE(unpackedFolders(temporary_).size(), std::size_t(1));

      window.fileList()->selectPaths({zip.string() + "!/one"});
      window.fileList()->removeSelectedFiles();
      QVERIFY(waitForInspections(window));
      QCOMPARE(unpackedFolders(temporary_).size(), std::size_t(1));  // "two" is still listed
      window.fileList()->selectPaths({zip.string() + "!/two"});
      window.fileList()->removeSelectedFiles();
      QVERIFY(waitForInspections(window));
      QVERIFY(unpackedFolders(temporary_).empty());

      window.inspections().addFiles({zip.string()});
      QVERIFY(waitForInspections(window));
      QCOMPARE(window.fileList()->model().paths().size(), std::size_t(2));
      QCOMPARE(unpackedFolders(temporary_).size(), std::size_t(1));
    }
    QVERIFY(unpackedFolders(temporary_).empty());  // the window closed
  }

  // Reload reads the archive itself again: the copy unpacked before never changes.
  void reloadUnpacksTheArchiveAgain() {
    const fs::path bundle = demoApplication(testName());
    const fs::path zip = obrelle::testing::scratchDirectory(testName() + ".zip") / "Demo.zip";
    zipOf(bundle.parent_path(), zip);
    MainWindow window;
    window.inspections().addFiles({zip.string()});
    QVERIFY(waitForInspections(window));
    QCOMPARE(window.countsLabel()->text(), "3 errors, 2 warnings, 3 comments");
    const std::vector<fs::path> before = unpackedFolders(temporary_);

    fs::remove(bundle / "Contents/Frameworks/libhelper.dylib");
    zipOf(bundle.parent_path(), zip);
    window.fileList()->reloadSelectedFiles();
    QVERIFY(waitForInspections(window));
    QCOMPARE(window.countsLabel()->text(), "6 errors, 0 warnings, 1 comment");  // the helper is missing now
    QCOMPARE(window.window()->statusBar()->currentMessage(), "Reloaded 1 file from disk");
    const std::vector<fs::path> after = unpackedFolders(temporary_);
    QCOMPARE(after.size(), std::size_t(1));
    QVERIFY(after != before);  // the old copy is gone
  }

  // A wheel's files are judged against its tags (here its name's, as it has no WHEEL file),
  // after Reload, which unpacks it into a new folder, too.
  void aWheelsFilesAreJudgedByItsTags() {
    const std::vector<std::string> tools = copiesOfExecutable(testName(), {"tool"});
    const fs::path wheel =
        zipOf(fs::path(tools.front()).parent_path(),
              obrelle::testing::scratchDirectory(testName() + ".whl") / "tool-1.0-py3-none-macosx_11_0_arm64.whl");
    MainWindow window;
    window.inspections().addFiles({wheel.string()});
    QVERIFY(waitForInspections(window));
    auto errors = [&window] {
      std::vector<std::string> texts;
      if (window.results()->outline().result())
        for (const auto& [key, file] : window.results()->outline().result()->files())
          for (const Finding& finding : file.findings)
            if (finding.severity == Severity::Error && isCounted(finding))
              texts.push_back(finding.code + ": " + window.results()->outline().result()->shown(finding.text));
      return texts;
    };
    const std::vector<std::string> expected = {
        "wheel-tag-architecture: no arm64 slice, which wheel tag macosx_11_0_arm64 requires"};
    QCOMPARE(errors(), expected);
    window.fileList()->reloadSelectedFiles();
    QVERIFY(waitForInspections(window));
    QCOMPARE(errors(), expected);
  }

  // What cannot be opened is said as a file that cannot be inspected is, and nothing is
  // listed or left behind.
  void anArchiveThatCannotBeOpenedIsSaidAndAddsNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("program");  // writes the file at out
    QTest::addColumn<QString>("message");  // after "Could not inspect PATH: "; %1 is the path
    QTest::newRow("an entry outside its folder")
        << "outside.zip"
        << "z = zipfile.ZipFile(out, 'w'); z.writestr('ok.txt', 'x'); z.writestr('../evil', 'x'); z.close()\n"
        << "Could not inspect %1: the entry \"../evil\" would be written outside its folder";
    QTest::newRow("a disk image") << "Tool.dmg"
                                  << "open(out, 'wb').write(b'x' * 1024 + b'koly' + b'\\0' * 508)\n"
                                  << "Could not inspect %1: %1 is a disk image, which is not read: mount it and "
                                     "give the mounted folder instead";
    QTest::newRow("no program in it") << "notes.zip"
                                      << "z = zipfile.ZipFile(out, 'w'); z.writestr('notes.txt', 'x'); z.close()\n"
                                      << "No Mach-O file in %1";
  }
  void anArchiveThatCannotBeOpenedIsSaidAndAddsNothing() {
    QFETCH(QString, name);
    QFETCH(QString, program);
    QFETCH(QString, message);
    const fs::path archive =
        built(obrelle::testing::scratchDirectory(testName()) / name.toStdString(), program.toStdString());
    MainWindow window;
    window.inspections().addFiles({archive.string()});
    QVERIFY(waitForInspections(window));
    QTRY_COMPARE(window.fileList()->model().rowCount(), 0);
    QCOMPARE(window.window()->statusBar()->currentMessage(), message.arg(QString::fromStdString(archive.string())));
  }

 private:
  fs::path temporary_;
  std::unique_ptr<ReferenceTool> tool_;
};

QTEST_MAIN(ArchivesTest)
#include "ArchivesTest.moc"
