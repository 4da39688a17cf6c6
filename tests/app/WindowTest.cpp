// The window at work: inspections off its thread with progress and Cancel, closing during
// a walk, reload from disk, the filter, the details pane, the counts, the export, the icons
// and the names of header numbers, and adding a folder's contents.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/AppTestSupport.h"
#include "app/DetailsView.h"
#include "app/MachONames.h"
#include "app/ObrelleApplication.h"
#include "app/ProblemsModel.h"
#include "app/ResultCell.h"
#include "app/ResultsModel.h"
#include "app/StoredSettings.h"
#include "app/SymbolsModel.h"
#include "app/SymbolsView.h"
#include "foundation/Exception.h"
#include "inspection/CodeSignatureSigner.h"
#include "report/ProgramsReport.h"
#include "report/TextReport.h"
#include "support/HandMadeWalk.h"
#include "support/MachOBytes.h"
#include "support/MachOFixtures.h"
#include "support/SignatureBytes.h"
#include "support/TestSigning.h"

using namespace obrelle;
using namespace obrelle::apptest;
namespace fs = std::filesystem;

namespace {

std::string testName() { return QTest::currentTestFunction(); }

// A display tool that, for files whose name holds "slow", writes its process ID to
// "<folder>/started" and waits until "<folder>/gate" exists; other files go straight to the
// reference tool.
struct GatedTool {
  explicit GatedTool(const std::string& name) : folder(obrelle::testing::scratchDirectory(name)) {
    const fs::path script = folder / "gated-otool";
    std::ofstream(script) << "#!/bin/sh\n"
                             "case \"$2\" in *slow*)\n"
                             "  echo $$ > '"
                          << (folder / "started").string()
                          << "'\n"
                             "  while [ ! -e '"
                          << (folder / "gate").string()
                          << "' ]; do sleep 0.05; done;;\n"
                             "esac\n"
                             "exec '"
                          << obrelle::testing::llvmOtoolPath() << "' \"$@\"\n";
    fs::permissions(script, fs::perms::owner_all);
    tool = std::make_unique<ReferenceTool>(script.string());
  }
  // The waiting tool's process ID, once it waits.
  pid_t waiting() const {
    std::ifstream in(folder / "started");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }
  fs::path folder;
  std::unique_ptr<ReferenceTool> tool;
};

bool processIsGone(pid_t pid) {
  for (int i = 0; i < 300 && kill(pid, 0) == 0; ++i) QTest::qWait(10);
  return kill(pid, 0) != 0;
}

QStringList listedNames(const MainWindow& window) {
  QStringList names;
  for (const std::string& key : window.fileList()->model().paths())
    names << QString::fromStdString(fs::path(key).filename().string());
  return names;
}

std::string contentsOf(const fs::path& file) {
  std::string text(fs::file_size(file), '\0');
  std::ifstream(file, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

// A master of two files: /x/App with an error, a library entry with a warning and one
// without findings; /x/libclean.dylib without any.
ShownWalkRef handMadeMaster() {
  WalkedFile app = test::HandMadeFile("/x/App")
                       .finding(Severity::Error, code::kIdentity, "first error")
                       .finding(Severity::Error, code::kMissingLibrary, "second <error>")
                       .finding(Severity::Comment, "", "a comment")
                       .header("16777228", "2", "0")
                       .architectures({"x86_64", "arm64"})
                       .library("/usr/lib/libz.1.dylib", "/usr/lib/libz.1.dylib")
                       .libraryFinding(Severity::Warning, "", "compatibility mismatch")
                       .library("@rpath/libclean.dylib", "/x/libclean.dylib", FoundBy(HowFound::Rpath, "@loader_path"))
                       .take();
  app.libraries->at(1).onlyArchitectures = std::vector<std::string>{"arm64"};
  return test::shownWalkOf({std::move(app), test::HandMadeFile("/x/libclean.dylib").header("16777223", "6").take()});
}

QStringList shownPaths(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex()) {
  QStringList paths;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    paths << model.data(index).toString();
    for (const QString& child : shownPaths(model, index)) paths << "  " + child;
  }
  return paths;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The suites share the settings' folder: every test begins with every severity shown.
  void init() {
    storedSettings()->remove("hiddenSeverities");
    storedSettings()->remove("splitterSizes");
    storedSettings()->remove("windowGeometry");
  }
  void cleanup() { init(); }

  // While a walk waits on the tool, the window answers: files already done are listed and
  // shown; Cancel ends the walk and its tool, and what was done stays.
  void aWalkRunsOffTheWindowAndCancelEndsIt() {
    const auto paths = copiesOfExecutable(testName(), {"a-done", "b-slow", "c-never"});
    GatedTool gated(testName() + ".tool");
    MainWindow window;
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    window.inspections().addFiles(paths);
    QVERIFY(window.inspections().isBusy());
    // Until the list is relisted, the empty list says that files are on their way; then the
    // files added are listed while they wait, grey and without a result.
    auto* listHint = window.fileList()->view()->viewport()->findChild<QLabel*>("fileListHint");
    QVERIFY(listHint != nullptr);
    if (window.fileList()->model().rowCount() == 0)
      QVERIFY2(listHint->text().startsWith("Inspecting"), qPrintable(listHint->text()));

    QTRY_VERIFY_WITH_TIMEOUT(gated.waiting() > 0, 60'000);
    QTRY_COMPARE(listedNames(window), (QStringList{"a-done", "b-slow", "c-never"}));
    QTRY_VERIFY(!window.fileList()->model().isPendingAt(0));
    QVERIFY(window.fileList()->model().isPendingAt(1) && window.fileList()->model().isPendingAt(2));
    window.fileList()->view()->selectRow(1);
    QVERIFY(!window.results()->outline().result());
    QVERIFY(window.results()
                ->outlineView()
                ->viewport()
                ->findChild<QLabel*>("outlineHint")
                ->text()
                .startsWith("Being inspected"));
    window.fileList()->view()->selectRow(0);
    QVERIFY(window.results()->outline().result() && window.results()->outline().result()->file(paths[0]));
    QTRY_VERIFY(window.cancelButton()->isVisible());
    QVERIFY(window.progressBar()->isVisible());
    QTRY_VERIFY(window.progressBar()->value() >= 1);  // the files of the first walk

    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    QVERIFY(waitForInspections(window));
    QVERIFY2(processIsGone(gated.waiting()), "the waiting tool was killed");
    QCOMPARE(listedNames(window), QStringList{"a-done"});
    QVERIFY(window.window()->statusBar()->currentMessage().startsWith("Inspection cancelled"));
    QVERIFY(!window.cancelButton()->isVisible());

    // The window goes on: the cancelled file can be added again.
    std::ofstream(gated.folder / "gate");
    window.inspections().addFiles({paths[1]});
    QVERIFY(waitForInspections(window));
    QCOMPARE(listedNames(window), (QStringList{"a-done", "b-slow"}));
  }

  // Closing the window during a walk ends it: the window goes at once, and no tool is
  // left running.
  void closingDuringAWalkLeavesNoToolBehind() {
    const auto paths = copiesOfExecutable(testName(), {"slow"});
    GatedTool gated(testName() + ".tool");
    auto window = std::make_unique<MainWindow>();
    window->window()->show();
    window->inspections().addFiles(paths);
    QTRY_VERIFY_WITH_TIMEOUT(gated.waiting() > 0, 60'000);
    window->window()->close();
    const auto started = std::chrono::steady_clock::now();
    window.reset();
    QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::seconds(30));
    QVERIFY(processIsGone(gated.waiting()));
  }

  // The menu's keys work wherever the focus is, and a text field does not take them for its
  // own editing: under X11's keyboard scheme the filter takes Ctrl+E to move to the end of
  // the line. Offscreen the scheme differs, so a menu command on Ctrl+A, which every scheme
  // gives the field, stands for such a key too.
  void menuShortcutsWorkWhereverTheFocusIs_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("keys");
    for (const QString focus : {"searchField", "detailsView", "fileListView"}) {
      QTest::newRow(qPrintable(focus + ", export")) << focus << "exportReportAction" << QKeySequence("Ctrl+E");
      QTest::newRow(qPrintable(focus + ", reload")) << focus << "reloadAction" << QKeySequence("F5");
      QTest::newRow(qPrintable(focus + ", a key the field edits with"))
          << focus << "selectAllCommand" << QKeySequence(QKeySequence::SelectAll);
    }
  }
  void menuShortcutsWorkWhereverTheFocusIs() {
    QFETCH(QString, focus);
    QFETCH(QString, action);
    QFETCH(QKeySequence, keys);
    MainWindow window;
    auto* command = new QAction("Select All Files", window.window());
    command->setObjectName("selectAllCommand");
    command->setShortcut(QKeySequence::SelectAll);
    window.window()->findChild<QMenu*>("fileMenu")->addAction(command);
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(window.window()));
    window.results()->searchField()->setText("lib");
    window.results()->searchField()->setCursorPosition(0);
    auto* target = window.window()->findChild<QWidget*>(focus);
    target->setFocus();
    QSignalSpy triggered(window.window()->findChild<QAction*>(action), &QAction::triggered);
    QTest::keySequence(target, keys);
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(window.results()->searchField()->text(), "lib");
    QCOMPARE(window.results()->searchField()->cursorPosition(), 0);
    QVERIFY(!window.results()->searchField()->hasSelectedText());
    // What is typed next goes where the focus is: into the filter only from the filter.
    QTest::keyClicks(window.window()->focusWidget(), "z");
    QCOMPARE(window.results()->searchField()->text(), focus == "searchField" ? "zlib" : "lib");
  }

  // Esc in the filter empties it; only an empty filter lets Esc stop the walk.
  void escapeEmptiesTheFilterBeforeItCancels() {
    const auto paths = copiesOfExecutable(testName(), {"slow"});
    GatedTool gated(testName() + ".tool");
    MainWindow window;
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(window.window()));
    window.inspections().addFiles(paths);
    QTRY_VERIFY_WITH_TIMEOUT(gated.waiting() > 0, 60'000);
    QLineEdit* field = window.results()->searchField();
    field->setFocus();
    QTest::keyClicks(field, "slow");
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(field->text(), "");
    QVERIFY(window.inspections().isBusy());
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(waitForInspections(window));
    QVERIFY(processIsGone(gated.waiting()));
    QVERIFY(window.fileList()->model().paths().empty());
  }

  // F5 reads the selected files again from disk, the libraries they load too; without it the
  // cached records stay.
  void reloadReadsTheSelectedFilesAndTheirLibrariesAgain() {
    ReferenceTool tool;
    const fs::path bundle = demoApplication(testName());
    const std::string helper = (bundle / "Contents/Frameworks/libhelper.dylib").string();
    const std::string executable = (bundle / "Contents/MacOS/Demo").string();
    MainWindow window;
    window.inspections().addFiles({bundle.string()});
    QVERIFY(waitForInspections(window));
    auto permissions = [&](const std::string& key) {
      return window.results()->outline().result()->file(key)->record->attributes->posixPermissions;
    };
    QCOMPARE(permissions(executable), 0755u);
    fs::permissions(executable, static_cast<fs::perms>(0644));
    fs::permissions(helper, static_cast<fs::perms>(0600));
    window.fileList()->view()->selectRow(0);
    QCOMPARE(permissions(helper), 0755u);

    window.window()->findChild<QAction*>("reloadAction")->trigger();
    QVERIFY(waitForInspections(window));
    QCOMPARE(permissions(executable), 0644u);
    QCOMPARE(permissions(helper), 0600u);
    QCOMPARE(window.window()->statusBar()->currentMessage(), "Reloaded 1 file from disk");
    QCOMPARE(window.window()->findChild<QAction*>("reloadAction")->shortcut(), QKeySequence(Qt::Key_F5));
  }

  void theFilterShowsMatchingRowsAndTheirFiles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("findingsOnly");
    QTest::addColumn<QStringList>("hidden");  // the severities whose toggles are off
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("filterLine");  // the text export's first line; none without a filter
    const QStringList all;
    QTest::newRow("no filter") << "" << false << all
                               << QStringList{"/x/App", "  /usr/lib/libz.1.dylib", "  @rpath/libclean.dylib",
                                              "/x/libclean.dylib"}
                               << "2 errors, 1 warning, 1 comment"
                               << "";
    QTest::newRow("a library's name, any case")
        << "LIBZ" << false << all << QStringList{"/x/App", "  /usr/lib/libz.1.dylib"}
        << "2 errors, 1 warning, 1 comment"
        << "filter: \"LIBZ\"";
    QTest::newRow("where a library was found")
        << "x/libclean" << false << all << QStringList{"/x/App", "  @rpath/libclean.dylib", "/x/libclean.dylib"}
        << "2 errors, 0 warnings, 1 comment"
        << "filter: \"x/libclean\"";
    QTest::newRow("only findings") << "" << true << all << QStringList{"/x/App", "  /usr/lib/libz.1.dylib"}
                                   << "2 errors, 1 warning, 1 comment"
                                   << "filter: only rows with findings";
    QTest::newRow("both") << "clean" << true << all << QStringList{} << "0 errors, 0 warnings, 0 comments"
                          << "filter: \"clean\", only rows with findings";
    // The file with errors stays for the rows beneath it; its errors leave the counts.
    QTest::newRow("errors hidden") << "" << false << QStringList{"error"}
                                   << QStringList{"/x/App", "  /usr/lib/libz.1.dylib", "  @rpath/libclean.dylib",
                                                  "/x/libclean.dylib"}
                                   << "0 errors, 1 warning, 1 comment"
                                   << "filter: hidden: error";
    QTest::newRow("warnings hidden") << "" << false << QStringList{"warning"}
                                     << QStringList{"/x/App", "  @rpath/libclean.dylib", "/x/libclean.dylib"}
                                     << "2 errors, 0 warnings, 1 comment"
                                     << "filter: hidden: warning";
    // The file row stays for its library; its comment is hidden with the rest.
    QTest::newRow("comments hidden, with a text")
        << "libz" << false << QStringList{"comment"} << QStringList{"/x/App", "  /usr/lib/libz.1.dylib"}
        << "2 errors, 1 warning, 0 comments"
        << "filter: \"libz\", hidden: comment";
    QTest::newRow("errors only, with findings only") << "" << true << QStringList{"warning", "comment"}
                                                     << QStringList{"/x/App"} << "2 errors, 0 warnings, 0 comments"
                                                     << "filter: only rows with findings, hidden: warning, comment";
  }
  void theFilterShowsMatchingRowsAndTheirFiles() {
    QFETCH(QString, text);
    QFETCH(bool, findingsOnly);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, rows);
    QFETCH(QString, counts);
    QFETCH(QString, filterLine);
    MainWindow window;
    QAbstractItemModelTester tester(window.results()->outlineView()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    window.setResult(handMadeMaster());
    // Through the fields, as a user sets it; the text is applied once typing pauses.
    window.results()->searchField()->setText(text);
    window.results()->findingsOnlyToggle()->setChecked(findingsOnly);
    for (const Severity severity : kFindingSeverities)
      window.results()->severityToggle(severity)->setChecked(!hidden.contains(severityKey(severity)));
    QTRY_COMPARE(window.results()->filter().filterText(), text);
    QCOMPARE(shownPaths(*window.results()->outlineView()->model()), rows);
    QCOMPARE(window.countsLabel()->text(), counts);

    // The export writes what is shown, in obrelle-report's format, and names the filter.
    const fs::path folder = obrelle::testing::scratchDirectory(testName() + "." + QTest::currentDataTag());
    window.exportReport((folder / "r.json").string(), ReportFormat::Json);
    const std::string written = contentsOf(folder / "r.json");
    // One program, as obrelle-report writes it: the hand-made result's first record leads it.
    const std::vector<std::string> program = {window.results()->outline().result()->files().begin()->first};
    const ShownWalk exported = window.results()->filter().shownResult();
    const std::string reported = report::programsReport({{program, &exported}}, report::Rendering::Json, false);
    const QJsonObject top = QJsonDocument::fromJson(QByteArray::fromStdString(written)).object();
    if (filterLine.isEmpty()) {
      QCOMPARE(written, reported);
    } else {
      // The same report, with the filter as its last key.
      QVERIFY(written.starts_with(reported.substr(0, reported.size() - 3) + ",\n  \"filter\": "));
      QJsonObject filter{{"text", text}, {"findingsOnly", findingsOnly}};
      if (!hidden.isEmpty()) filter.insert("hidden", QJsonArray::fromStringList(hidden));
      QCOMPARE(top.value("filter").toObject(), filter);
    }
    QCOMPARE(top.keys(), filterLine.isEmpty() ? QStringList({"counts", "programs", "schemaVersion"})
                                              : QStringList({"counts", "filter", "programs", "schemaVersion"}));
    // The status bar counts what the export holds, and a hidden severity's findings are in neither.
    const QJsonObject exportedCounts = top.value("counts").toObject();
    auto said = [&](const QString& word) {
      const int n = exportedCounts.value(word + "s").toInt();
      return QStringLiteral("%1 %2%3").arg(n).arg(word).arg(n == 1 ? "" : "s");
    };
    QCOMPARE(said("error") + ", " + said("warning") + ", " + said("comment"), counts);
    for (const QString& severity : hidden)
      for (const QString& key : {severity, severity + "Codes"})
        QVERIFY2(written.find("\"" + key.toStdString() + "\":") == std::string::npos, qPrintable(key));
    window.exportReport((folder / "r.txt").string(), ReportFormat::Text);
    const std::string shownText = report::textReport(exported);
    QCOMPARE(contentsOf(folder / "r.txt"),
             filterLine.isEmpty() ? shownText : filterLine.toStdString() + "\n" + shownText);
    QCOMPARE(static_cast<int>(exported.files().size()), window.results()->outlineView()->model()->rowCount());
    // Each exported file holds only the library entries shown beneath it.
    const QAbstractItemModel& shown = *window.results()->outlineView()->model();
    const std::vector<std::string> keys = window.results()->filter().shownFileKeys();
    QCOMPARE(static_cast<int>(keys.size()), shown.rowCount());
    for (int row = 0; row < shown.rowCount(); ++row) {
      const WalkedFile* file = exported.file(keys[static_cast<std::size_t>(row)]);
      QVERIFY(file);
      QCOMPARE(file->libraries ? static_cast<int>(file->libraries->size()) : 0, shown.rowCount(shown.index(row, 0)));
    }

    // A new master keeps the filter.
    window.setResult(handMadeMaster());
    QCOMPARE(shownPaths(*window.results()->outlineView()->model()), rows);
  }

  // "System library, not checked" rows are comments: hiding comments hides them. The choice
  // is kept for the next window, whose toggles say so.
  void hiddenSeveritiesIncludeUncheckedSystemLibrariesAndAreKept() {
    const ShownWalkRef result = test::shownWalkOf(
        {test::HandMadeFile("/x/Tool")
             .library("/usr/lib/libSystem.B.dylib")
             .libraryFinding(Severity::Comment, code::kSystemNotChecked, "system library, not checked")
             .library("@rpath/libown.dylib", "/x/libown.dylib")
             .take()});
    {
      MainWindow window;
      window.setResult(result);
      window.results()->severityToggle(Severity::Comment)->setChecked(false);
      QCOMPARE(shownPaths(*window.results()->outlineView()->model()),
               (QStringList{"/x/Tool", "  @rpath/libown.dylib"}));
      QCOMPARE(window.countsLabel()->text(), "0 errors, 0 warnings, 0 comments");
    }
    MainWindow next;
    QVERIFY(!next.results()->severityToggle(Severity::Comment)->isChecked());
    QVERIFY(next.results()->severityToggle(Severity::Error)->isChecked() &&
            next.results()->severityToggle(Severity::Warning)->isChecked());
    next.setResult(result);
    QCOMPARE(next.results()->outlineView()->model()->rowCount(next.results()->outlineView()->model()->index(0, 0)), 1);
    next.results()->setShownSeverities({});
    QVERIFY(next.results()->severityToggle(Severity::Comment)->isChecked());
    QCOMPARE(next.countsLabel()->text(), "0 errors, 0 warnings, 1 comment");
  }

  void theExportWritesTheReportsFormatsOrSaysWhy() {
    MainWindow window;
    const fs::path folder = obrelle::testing::scratchDirectory(testName());
    try {
      window.exportReport((folder / "none.json").string(), ReportFormat::Json);
      QFAIL("nothing shown, yet exported");
    } catch (const PlatformException& e) {
      QCOMPARE(QString::fromStdString(e.reason()), "nothing to export: select a file first");
    }
    const ShownWalkRef master = handMadeMaster();
    window.setResult(master);
    window.exportReport((folder / "r.txt").string(), ReportFormat::Text);
    const std::string written = contentsOf(folder / "r.txt");
    QCOMPARE(written, report::textReport(*master));
    QVERIFY_THROWS_EXCEPTION(PlatformException,
                             window.exportReport((folder / "no/such/folder/r.json").string(), ReportFormat::Json));
  }

  // The details pane: every finding with its icon and its code (none for a record written
  // before codes), how the library was found, and text that copies without the icons.
  void theDetailsPaneShowsEveryFindingOfTheRow() {
    MainWindow window;
    window.setResult(handMadeMaster());
    QTreeView* outline = window.results()->outlineView();
    const QAbstractItemModel& model = *outline->model();
    outline->setCurrentIndex(model.index(0, 0));
    const QString app = window.detailsPane()->details()->toPlainText();
    QVERIFY2(app.contains("error [identity]: first error") && app.contains("error [missing-library]: second <error>") &&
                 app.contains("comment: a comment") && app.indexOf("error") < app.indexOf("comment"),
             qPrintable(app));
    QCOMPARE(app.count(QChar(QChar::ObjectReplacementCharacter)), 3);  // one icon per finding
    QVERIFY(window.detailsPane()->details()->textInteractionFlags() & Qt::TextSelectableByMouse);

    outline->setCurrentIndex(model.index(1, 0, model.index(0, 0)));
    const QString library = window.detailsPane()->details()->toPlainText();
    QVERIFY2(library.contains("found by @rpath @loader_path at /x/libclean.dylib"), qPrintable(library));
    QVERIFY(library.contains("No findings."));

    outline->setCurrentIndex(model.index(0, 0));
    window.detailsPane()->details()->selectAll();
    window.detailsPane()->details()->copy();
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.startsWith("/x/App\nerror [identity]: first error\n"), qPrintable(copied));
    QVERIFY(!copied.contains(QChar(QChar::ObjectReplacementCharacter)));

    window.setResult(nullptr);
    QVERIFY(window.detailsPane()->details()->toPlainText().isEmpty());
  }

  // A file's header decoded, each slice's platform, minimum system and SDK, its permissions
  // with owner and group; a library's tried paths one a line, each with the run path or rule
  // that gave it, a ".." taken by text only out of the loader's or the main executable's own
  // folder, where no link can stand.
  void theDetailsPaneDecodesTheFileAndWhereALibraryWasLookedFor() {
    test::HandMadeFile made("/x/MacOS/App");
    made.header("16777223", "2", "3", "0x10200085")
        .architectures({"x86_64", "arm64"})
        .rpaths({"@loader_path/../lib", "/opt/lib/"})
        .library("@rpath/libgone.dylib")
        .libraryFinding(Severity::Error, "", "not found")
        .triedPaths({"/x/MacOS/../lib/libgone.dylib", "/opt/lib/libgone.dylib", "/elsewhere/link/../libgone.dylib",
                     "... and 2 more"})
        .library("@executable_path/../Frameworks/libhelper.dylib")
        .libraryFinding(Severity::Error, "", "not found")
        .triedPaths({"/x/MacOS/../Frameworks/libhelper.dylib"});
    made.record().buildVersions = {{"macos", "10.13", "14.0"}};
    FileAttributes attributes;
    attributes.posixPermissions = 0750;
    attributes.ownerName = "builder";
    attributes.groupName = "staff";
    made.record().attributes = attributes;
    WalkedFile app = made.take();
    app.slices = {{"x86_64", {{"macos", "10.13", "14.0"}}, nullptr}, {"arm64", {{"macos", "11.0", "14.0"}}, nullptr}};
    MainWindow window;
    window.setResult(test::shownWalkOf({std::move(app)}), {"/x/MacOS/App"});
    QTreeView* outline = window.results()->outlineView();
    const QAbstractItemModel& model = *outline->model();
    outline->setCurrentIndex(model.index(0, 0));
    const QString file = window.detailsPane()->details()->toPlainText();
    for (const char* fact :
         {"File type: executable", "CPUs: x86_64, arm64", "Flags: NOUNDEFS, DYLDLINK, TWOLEVEL, PIE, 0x10000000",
          "Platform (arm64): macos, minimum 11.0, SDK 14.0", "Platform (x86_64): macos, minimum 10.13, SDK 14.0",
          "Permissions: rwxr-x---, owner builder, group staff", "Run paths: @loader_path/../lib; /opt/lib/"})
      QVERIFY2(file.contains(fact), qPrintable(fact + QString("\n\n") + file));

    outline->setCurrentIndex(model.index(0, 0, model.index(0, 0)));
    const QString tried = window.detailsPane()->details()->toPlainText();
    QVERIFY2(
        tried.contains("Tried:\n/x/lib/libgone.dylib (rpath @loader_path/../lib)\n"
                       "/opt/lib/libgone.dylib (rpath /opt/lib/)\n/elsewhere/link/../libgone.dylib\n... and 2 more"),
        qPrintable(tried));
    QVERIFY(!tried.contains("tried: "));
    outline->setCurrentIndex(model.index(1, 0, model.index(0, 0)));
    QVERIFY2(
        window.detailsPane()->details()->toPlainText().contains("/x/Frameworks/libhelper.dylib (@executable_path)"),
        qPrintable(window.detailsPane()->details()->toPlainText()));

    // The same row in the Tree view says the same.
    window.results()->showTreeView(true);
    window.results()->treeView()->setCurrentIndex(
        window.results()->treeView()->model()->index(0, 0, window.results()->treeView()->model()->index(0, 0)));
    QVERIFY(
        window.detailsPane()->details()->toPlainText().contains("/x/lib/libgone.dylib (rpath @loader_path/../lib)"));
    window.results()->showTreeView(false);
  }

  void headerFlagNames_data() {
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QStringList>("names");  // {"<none>"} for a text that is no flags
    QTest::newRow("an executable") << "0x00200085" << QStringList{"NOUNDEFS", "DYLDLINK", "TWOLEVEL", "PIE"};
    QTest::newRow("none set") << "0x00000000" << QStringList{};
    QTest::newRow("a bit without a name, upper case")
        << "0x2000000A" << QStringList{"INCRLINK", "BINDATLOAD", "0x20000000"};
    QTest::newRow("the highest bit") << "0x80000000" << QStringList{"DYLIB_IN_CACHE"};
    QTest::newRow("decimal") << "133" << QStringList{"<none>"};
    QTest::newRow("not hexadecimal") << "0x12g4" << QStringList{"<none>"};
    QTest::newRow("too long") << "0x100000000" << QStringList{"<none>"};
    QTest::newRow("empty") << "0x" << QStringList{"<none>"};
  }
  void headerFlagNames() {
    QFETCH(QString, flags);
    QFETCH(QStringList, names);
    const auto decoded = obrelle::headerFlagNames(flags.toStdString());
    QStringList got{"<none>"};
    if (decoded) {
      got.clear();
      for (const std::string& name : *decoded) got << QString::fromStdString(name);
    }
    QCOMPARE(got, names);
  }

  // The window, the file list, the results and the details pane keep the sizes the user gave
  // them.
  void theSizesAreKept() {
    QList<int> sizes;
    const QSize windowSize(1013, 707);
    {
      MainWindow window;
      auto* splitter = window.window()->findChild<QSplitter*>("splitter");
      QVERIFY(splitter != nullptr && splitter->indexOf(window.detailsPane()) >= 0);
      window.window()->show();
      QVERIFY(QTest::qWaitForWindowExposed(window.window()));
      window.window()->resize(windowSize);
      splitter->setSizes({100, 200, 250});
      sizes = splitter->sizes();
      emit splitter->splitterMoved(100, 1);
    }
    MainWindow next;
    next.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(next.window()));
    QCOMPARE(next.window()->size(), windowSize);
    QCOMPARE(next.window()->findChild<QSplitter*>("splitter")->sizes(), sizes);
  }

  // The codes the walk writes reach the pane: the library the bundle lacks is named with its
  // code.
  void theDetailsPaneShowsTheCodesOfAWalksFindings() {
    ReferenceTool tool;
    MainWindow window;
    window.inspections().addFiles({demoApplication(testName()).string()});
    QVERIFY(waitForInspections(window));
    QTreeView* outline = window.results()->outlineView();
    const QModelIndex gone = rowNamed(*outline->model(), "libgone.dylib");
    QVERIFY(gone.isValid());
    outline->setCurrentIndex(gone);
    const QString details = window.detailsPane()->details()->toPlainText();
    QVERIFY2(details.contains("error [missing-library]: "), qPrintable(details));
  }

  // The Symbols tab follows the selection once it is shown: a file's imports and exports, and
  // for a library row what its loader imports from that library and what the library exports.
  void theSymbolsTabFollowsTheSelection() {
    ReferenceTool tool;
    MainWindow window;
    window.inspections().addFiles({demoApplication(testName()).string()});
    QVERIFY(waitForInspections(window));
    QTreeView* outline = window.results()->outlineView();
    window.detailsPane()->setCurrentWidget(window.detailsPane()->details());  // whatever an earlier run left
    window.detailsPane()->symbols()->clear();
    outline->setCurrentIndex(outline->model()->index(0, 0));
    QCOMPARE(window.detailsPane()->symbols()->model()->rowCount(), 0);  // not read while its tab is hidden
    window.detailsPane()->setCurrentWidget(window.detailsPane()->symbols());
    const QAbstractItemModel& symbols = *window.detailsPane()->symbols()->model();
    QVERIFY(symbols.rowCount() > 0);
    QVERIFY(symbols.index(symbols.rowCount() - 1, 0).data().toString().startsWith("exports ("));
    const QModelIndex library = outline->model()->index(0, 0, outline->model()->index(0, 0));
    QVERIFY(library.isValid());
    outline->setCurrentIndex(library);
    // What the loader imports from it, then what it exports.
    QCOMPARE(symbols.rowCount(), 2);
    QVERIFY(symbols.index(0, 0).data().toString().startsWith("imports from "));
    QVERIFY(symbols.index(1, 0).data().toString().startsWith("exports of "));
    window.detailsPane()->setCurrentWidget(window.detailsPane()->details());  // the next suites' default
  }

  // A team's application with the hardened runtime loading a library signed ad hoc: the
  // Signature column names each signer, and the library's row says why it is refused.
  void signatureFindingsShowInTheOutlineAndTheDetails() {
    const fs::path folder = obrelle::testing::scratchDirectory(testName());
    obrelle::testing::FixtureRecipe recipe;
    recipe.target = obrelle::testing::kArm64;
    recipe.linkerDirectory = obrelle::testing::lld19Directory();
    recipe.libraries = {obrelle::testing::stubLibSystem(obrelle::testing::kArm64)};
    recipe.name = "libadhoc.dylib";
    recipe.kind = obrelle::testing::FixtureKind::Dylib;
    recipe.installName = "@loader_path/libadhoc.dylib";
    recipe.source = "int adhoc(void) { return 1; }\n";
    const fs::path library = folder / "libadhoc.dylib";
    fs::copy_file(obrelle::testing::buildFixture(recipe), library);
    recipe.name = "team-app";
    recipe.kind = obrelle::testing::FixtureKind::Executable;
    recipe.installName.clear();
    recipe.libraries.push_back(library);
    recipe.source = "int adhoc(void);\nint main(void) { return adhoc(); }\n";
    obrelle::testing::SignatureRecipe signing;
    signing.flags = 0x10000;  // the hardened runtime
    signing.team = "ABCDE12345";
    const fs::path app = folder / "app";
    obrelle::testing::writeBytes(
        app, obrelle::testing::resigned(obrelle::testing::readBytes(obrelle::testing::buildFixture(recipe)), signing));
    fs::permissions(app, static_cast<fs::perms>(0755));

    MainWindow window;
    window.window()->findChild<QAction*>("checkSignaturesAction")->setChecked(true);  // the default
    window.inspections().addFiles({app.string()});
    QVERIFY(waitForInspections(window));
    QTreeView* outline = window.results()->outlineView();
    const auto* results = static_cast<const ResultsModel*>(window.results()->filter().sourceModel());
    const int column = results->columnWithIdentifier("signature.summary");
    const QModelIndex libraryRow = rowNamed(*outline->model(), "libadhoc.dylib");
    QVERIFY(libraryRow.isValid());
    QCOMPARE(outline->model()->index(0, column).data().toString(), QStringLiteral("team ABCDE12345"));
    outline->setCurrentIndex(libraryRow);
    const QString details = window.detailsPane()->details()->toPlainText();
    QVERIFY2(details.contains("error [library-validation]: signed ad hoc; " + QString::fromStdString(app.string()) +
                              ", team ABCDE12345 with the hardened runtime, does not load it"),
             qPrintable(details));
  }

  // A program signed with a Developer ID certificate (of the tests' own root, trusted here) is
  // judged for notarization by itself: the Signature column names the certificate, the
  // details its chain and timestamp. A program only the linker signed is judged once File >
  // Check for Notarization is on, and the choice is kept for the next window.
  void checkForNotarizationJudgesEveryFile() {
    static const bool trusted = [] {
      obrelle::testing::trustRootForTesting(obrelle::testing::testRootPem());
      return true;
    }();
    (void)trusted;
    const fs::path folder = obrelle::testing::scratchDirectory(testName());
    const fs::path linked = obrelle::testing::arm64Fixture("notarized-app", obrelle::testing::FixtureKind::Executable);
    obrelle::testing::SignatureRecipe signing;
    signing.flags = 0x10000;
    signing.team = "TESTTEAM01";
    signing.identifier = "com.example.app";
    signing.signCms = [](std::span<const unsigned char> directory) {
      obrelle::testing::SignerOptions options;
      options.timestamp = false;
      return obrelle::testing::testCmsSignature(options, directory);
    };
    const fs::path developerId = folder / "developer-id-app";
    obrelle::testing::writeBytes(developerId, obrelle::testing::resigned(obrelle::testing::readBytes(linked), signing));
    fs::permissions(developerId, static_cast<fs::perms>(0755));
    const fs::path linkerSigned = folder / "linker-signed-app";
    fs::copy_file(linked, linkerSigned);

    MainWindow window;
    auto* action = window.window()->findChild<QAction*>("checkNotarizationAction");
    QVERIFY(action != nullptr && action->isCheckable() && !action->isChecked());
    window.inspections().addFiles({developerId.string(), linkerSigned.string()});
    QVERIFY(waitForInspections(window));
    QTreeView* outline = window.results()->outlineView();
    const auto* results = static_cast<const ResultsModel*>(window.results()->filter().sourceModel());
    const int column = results->columnWithIdentifier("signature.summary");
    window.fileList()->view()->setCurrentIndex(window.fileList()->view()->model()->index(0, 0));
    QTRY_COMPARE(outline->model()->index(0, column).data().toString(),
                 QStringLiteral("Developer ID Application: Test Team (TESTTEAM01), no timestamp"));
    outline->setCurrentIndex(outline->model()->index(0, 0));
    QString details = window.detailsPane()->details()->toPlainText();
    QVERIFY2(details.contains("Certificate chain: Developer ID Application: Test Team (TESTTEAM01), Developer ID "
                              "Certification Authority, Obrelle Test Root CA; verifies to Apple's root"),
             qPrintable(details));
    QVERIFY2(details.contains("error [notarization-timestamp]: the signature has no secure timestamp"),
             qPrintable(details));

    window.fileList()->view()->setCurrentIndex(window.fileList()->view()->model()->index(1, 0));
    QTRY_COMPARE(outline->model()->index(0, column).data().toString(), QStringLiteral("linker-signed"));
    outline->setCurrentIndex(outline->model()->index(0, 0));
    QVERIFY(!window.detailsPane()->details()->toPlainText().contains("notarization"));
    action->setChecked(true);
    QVERIFY(waitForInspections(window));
    window.fileList()->view()->setCurrentIndex(window.fileList()->view()->model()->index(1, 0));
    outline->setCurrentIndex(outline->model()->index(0, 0));
    QTRY_VERIFY2(window.detailsPane()->details()->toPlainText().contains(
                     "error [notarization-certificate]: not signed with a valid Developer ID certificate: only "
                     "linker-signed"),
                 qPrintable(window.detailsPane()->details()->toPlainText()));
    {
      MainWindow next;
      QVERIFY(next.window()->findChild<QAction*>("checkNotarizationAction")->isChecked());
    }
    action->setChecked(false);  // the default, for the next tests
    QVERIFY(waitForInspections(window));
  }

  // In a narrow window the other columns give way, widest first, so that the outline's paths
  // keep room for their file names.
  void theOtherColumnsGiveWayToTheFileNames() {
    ReferenceTool tool;
    MainWindow window;
    window.window()->resize(760, 600);
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    window.inspections().addFiles({demoApplication(testName()).string()});
    QVERIFY(waitForInspections(window));
    QTreeView* outline = window.results()->outlineView();
    QFont font = outline->font();
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    const int name = QFontMetrics(font).horizontalAdvance(QStringLiteral("libhelper.dylib"));
    QVERIFY2(outline->columnWidth(0) > name + 2 * outline->indentation(),
             qPrintable(QString::number(outline->columnWidth(0))));
    // Wide enough again, the paths take what the others leave.
    window.window()->resize(1800, 600);
    QTRY_COMPARE(outline->header()->sectionResizeMode(0), QHeaderView::Stretch);
    QVERIFY(outline->columnWidth(0) > name + 2 * outline->indentation());
  }

  // File > Check Code Signatures (on by default) inspects the files again with or without
  // their signatures read: the Signature column names each file's (an unsigned Intel program
  // and its libraries get no finding for it), and the choice is kept for the next window.
  void checkCodeSignaturesInspectsAgainWithSignatures() {
    ReferenceTool tool;
    MainWindow window;
    auto* action = window.window()->findChild<QAction*>("checkSignaturesAction");
    QVERIFY(action != nullptr && action->isCheckable());
    action->setChecked(false);
    window.inspections().addFiles({demoApplication(testName()).string()});
    QVERIFY(waitForInspections(window));
    QTreeView* outline = window.results()->outlineView();
    const auto* results = static_cast<const ResultsModel*>(window.results()->filter().sourceModel());
    const int column = results->columnWithIdentifier("signature.summary");
    QVERIFY(column >= 0);
    QCOMPARE(outline->model()->index(0, column).data().toString(), QString());
    const QString before = window.countsLabel()->text();

    action->setChecked(true);
    QVERIFY(waitForInspections(window));
    QTRY_COMPARE(outline->model()->index(0, column).data().toString(), QStringLiteral("unsigned"));
    QCOMPARE(window.countsLabel()->text(), before);
    {
      MainWindow next;
      QVERIFY(next.window()->findChild<QAction*>("checkSignaturesAction")->isChecked());
    }
    action->setChecked(true);  // the default, for the next tests
    QVERIFY(waitForInspections(window));
  }

  // Each finding says why and how to fix; accepting it writes a rule beside the program that
  // the next inspection reads, and the finding moves out of the counts into sight, grey.
  void ignoreThisKindHereAcceptsTheFindingFromNowOn() {
    ReferenceTool tool;
    const fs::path bundle = demoApplication(testName());
    MainWindow window;
    window.inspections().addFiles({bundle.string()});
    QVERIFY(waitForInspections(window));
    QTreeView* outline = window.results()->outlineView();
    outline->setCurrentIndex(rowNamed(*outline->model(), "libgone.dylib"));
    const QString before = window.detailsPane()->details()->toHtml();
    QVERIFY2(before.contains("Why, and how to fix:") && before.contains("Library not loaded"), qPrintable(before));
    QVERIFY(before.contains("href=\"ignore:missing-library\""));
    const QString countsBefore = window.countsLabel()->text();
    QVERIFY(!countsBefore.contains("ignored"));

    window.ignoreKindHere("missing-library");
    QVERIFY(waitForInspections(window));
    const std::string rules = contentsOf(bundle.parent_path() / ".obrelle-ignore");
    QCOMPARE(rules, "missing-library @executable_path/../Frameworks/libgone.dylib\n");
    // The rule names the library: its entry, the executable's repeat of it and the record of
    // the name that led nowhere are one problem, all accepted.
    QCOMPARE(countsBefore, "3 errors, 2 warnings, 3 comments");
    QCOMPARE(window.countsLabel()->text(), "0 errors, 2 warnings, 3 comments, 3 ignored");
    // What was added stays said after the reload, and the row read before is read still.
    QCOMPARE(
        window.window()->statusBar()->currentMessage(),
        QString::fromStdString("Added \u201Cmissing-library @executable_path/../Frameworks/libgone.dylib\u201D to " +
                               (bundle.parent_path() / ".obrelle-ignore").string()));
    QCOMPARE(outline->currentIndex(), rowNamed(*outline->model(), "libgone.dylib"));
    const QString after = window.detailsPane()->details()->toPlainText();
    QVERIFY2(after.contains("ignored error [missing-library]: "), qPrintable(after));
    QVERIFY2(!after.contains("Why, and how to fix"), qPrintable(after));
  }

  // The Problems list names each problem once, the worst first; choosing one, or F8 and
  // Shift+F8 from anywhere, shows its row in the view shown.
  void theProblemsListLeadsToEachProblemsRow() {
    ReferenceTool tool;
    const fs::path bundle = demoApplication(testName());
    MainWindow window;
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    QAbstractItemModelTester tester(&window.problemsPane()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    window.inspections().addFiles({bundle.string()});
    QVERIFY(waitForInspections(window));
    // Three errors and two warnings in the counts: one missing library, one mismatch.
    const ProblemsModel& problems = window.problemsPane()->model();
    QCOMPARE(problems.rowCount(), 2);
    auto cell = [&](int row, int column) { return problems.data(problems.index(row, column)).toString(); };
    QCOMPARE(cell(0, ProblemsModel::CodeColumn), "missing-library");
    QCOMPARE(cell(0, ProblemsModel::SubjectColumn), "@executable_path/../Frameworks/libgone.dylib");
    QCOMPARE(cell(1, ProblemsModel::CodeColumn), "compatibility-mismatch");
    QVERIFY(cell(1, ProblemsModel::SubjectColumn).endsWith("/Contents/Frameworks/libhelper.dylib"));

    QTreeView* outline = window.results()->outlineView();
    window.results()->searchField()->setFocus();
    QTest::keyClick(window.results()->searchField(), Qt::Key_F8);
    QCOMPARE(window.problemsPane()->view()->currentIndex().row(), 0);
    QCOMPARE(outline->currentIndex(), rowNamed(*outline->model(), "libgone.dylib"));
    QVERIFY2(window.detailsPane()->details()->toPlainText().contains("missing-library"),
             qPrintable(window.detailsPane()->details()->toPlainText()));
    QTest::keyClick(window.results()->searchField(), Qt::Key_F8);
    QCOMPARE(window.problemsPane()->view()->currentIndex().row(), 1);
    QCOMPARE(outline->currentIndex(), rowNamed(*outline->model(), "libhelper.dylib"));
    QTest::keyClick(window.results()->searchField(), Qt::Key_F8);
    QCOMPARE(window.problemsPane()->view()->currentIndex().row(), 0);  // round the end
    QTest::keyClick(window.results()->searchField(), Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(window.problemsPane()->view()->currentIndex().row(), 1);

    // In the Tree, the library's row under the file that loads it.
    window.results()->showTreeView(true);
    window.goToProblem(0);
    const QModelIndex treeRow = window.results()->treeView()->currentIndex();
    QVERIFY(window.results()->treeView()->model()->data(treeRow).toString().endsWith("libgone.dylib"));
    QVERIFY(treeRow.parent().isValid());

    // A row the filter hides is said to be hidden.
    window.results()->showTreeView(false);
    window.results()->setFilter("libhelper", false);
    window.goToProblem(0);
    QCOMPARE(window.window()->statusBar()->currentMessage(), "The row of this problem is hidden by the filter");
    window.results()->setFilter("", false);
  }

  // The filter waits for a pause in typing: a word is filtered once, not once a letter; an
  // emptied field shows every row at once.
  void theFilterWaitsForAPauseInTyping() {
    MainWindow window;
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    window.setResult(handMadeMaster());
    QLineEdit* field = window.results()->searchField();
    field->setFocus();
    QTest::keyClicks(field, "libz");
    QCOMPARE(window.results()->filter().filterText(), QString());
    QTRY_COMPARE(window.results()->filter().filterText(), "libz");
    field->clear();
    QCOMPARE(window.results()->filter().filterText(), QString());
  }

  // A right click offers what applies to the row: its copy, its file's row for a library, an
  // ignore rule for each kind of finding it holds, and for the file list reload and removal.
  void contextMenusOfferWhatAppliesToTheRow() {
    ReferenceTool tool;
    MainWindow window;
    window.inspections().addFiles({demoApplication(testName()).string()});
    QVERIFY(waitForInspections(window));
    auto texts = [](const QMenu& menu) {
      QStringList names;
      for (const QAction* action : menu.actions())
        if (!action->isSeparator()) names << action->text().remove('&');
      return names;
    };
    QTreeView* outline = window.results()->outlineView();
    const QModelIndex gone = rowNamed(*outline->model(), "libgone.dylib");
    const std::unique_ptr<QMenu> menu = window.results()->contextMenuFor(*outline, gone);
    QCOMPARE(texts(*menu),
             (QStringList{"Copy", "Copy Path", "Copy Install Name", "Copy Finding", "Go to Its File", "Show in Tree",
                          "Ignore \u201Cmissing-library\u201D Here", "Expand All", "Collapse All"}));
    QCOMPARE(outline->currentIndex(), gone);
    auto trigger = [&](const QString& text) {
      for (QAction* action : menu->actions())
        if (action->text().remove('&') == text) action->trigger();
    };
    trigger("Copy Install Name");
    QCOMPARE(QApplication::clipboard()->text(), "@executable_path/../Frameworks/libgone.dylib");
    trigger("Copy Finding");
    QVERIFY2(QApplication::clipboard()->text().startsWith("error [missing-library]: "),
             qPrintable(QApplication::clipboard()->text()));
    // Ctrl+C: where the row's file is, then its findings.
    outline->setFocus();
    window.copySelection();
    const QStringList copied = QApplication::clipboard()->text().split('\n');
    QCOMPARE(copied.size(), 2);
    QCOMPARE(copied[0], "@executable_path/../Frameworks/libgone.dylib");
    QVERIFY(copied[1].startsWith("  error [missing-library]: "));
    trigger("Show in Tree");
    QVERIFY(window.results()->isTreeViewShown());
    QVERIFY(window.results()->treeView()->currentIndex().data().toString().endsWith("libgone.dylib"));
    window.results()->showTreeView(false);
    QCOMPARE(texts(*window.results()->contextMenuFor(*outline, {})), (QStringList{"Expand All", "Collapse All"}));
    QTableView* list = window.fileList()->view();
    QCOMPARE(texts(*window.fileList()->contextMenuFor(list->model()->index(0, 0))),
             (QStringList{"Copy", "Reload", "Remove From the List"}));
    QVERIFY(window.fileList()->contextMenuFor({})->isEmpty());
  }

  // The architecture choice offers the main executable's slices, Apple silicon's first, and
  // checks only the slices of the one chosen, as obrelle-report --arch does.
  void theArchitectureChoiceChecksTheSlicesOfOne() {
    using namespace obrelle::testing;
    auto program = [](const char* target) {
      FixtureRecipe recipe;
      recipe.name = "app";
      recipe.source = "int main(void) { return 0; }\n";
      recipe.target = target;
      recipe.libraries = {stubLibSystem(target)};
      return buildFixture(recipe);
    };
    const fs::path universal = buildUniversal("app-intel-arm", {program(kIntel64), program(kArm64)});
    const fs::path app = scratchDirectory(testName()) / "app";
    fs::copy_file(universal, app, fs::copy_options::overwrite_existing);
    MainWindow window;
    window.inspections().addFiles({app.string()});
    QVERIFY(waitForInspections(window));
    QComboBox* choice = window.results()->architectureChoice();
    QCOMPARE(choice->count(), 3);
    QCOMPARE(choice->itemText(1), "arm64");
    QCOMPARE(choice->itemText(2), "x86_64");
    QCOMPARE(choice->currentIndex(), 0);

    window.inspections().setArchitecture("arm64");
    QVERIFY(waitForInspections(window));
    QCOMPARE(choice->currentText(), "arm64");
    const ShownWalkRef shown = window.results()->outline().result();
    const WalkedFile* walked = shown ? shown->file(app.string()) : nullptr;
    QVERIFY(walked && walked->record && walked->record->header && walked->record->header->cputype);
    // One walk, of arm64: the record is that slice's alone, with no merged findings.
    QCOMPARE(walked->record->header->cputype->text, "16777228");
    window.inspections().setArchitecture(std::nullopt);
    QVERIFY(waitForInspections(window));
    QCOMPARE(choice->currentIndex(), 0);
  }

  // A program inside a bundle: the rule goes beside the bundle, never into it, where it would
  // break the seal; an ignore file that is a link is refused, and what it points at is kept.
  void ignoreThisKindHereWritesBesideTheBundleAndNeverThroughALink() {
    ReferenceTool tool;
    const fs::path bundle = demoApplication(testName());
    const fs::path program = bundle / "Contents/MacOS/Demo";
    const fs::path besideBundle = bundle.parent_path() / ".obrelle-ignore";
    MainWindow window;
    window.inspections().addFiles({program.string()});
    QVERIFY(waitForInspections(window));
    QTreeView* outline = window.results()->outlineView();
    outline->setCurrentIndex(rowNamed(*outline->model(), "libgone.dylib"));
    window.ignoreKindHere("missing-library");
    QVERIFY(waitForInspections(window));
    QVERIFY(!fs::exists(program.parent_path() / ".obrelle-ignore"));
    QCOMPARE(contentsOf(besideBundle), "missing-library @executable_path/../Frameworks/libgone.dylib\n");

    const fs::path target = bundle.parent_path() / "profile";
    std::ofstream(target) << "export PATH=/usr/bin\n";
    fs::remove(besideBundle);
    fs::create_symlink(target, besideBundle);
    outline->setCurrentIndex(rowNamed(*outline->model(), "libhelper.dylib"));
    QVERIFY_THROWS_EXCEPTION(PlatformException, window.ignoreKindHere("compatibility-mismatch"));
    QCOMPARE(contentsOf(target), "export PATH=/usr/bin\n");
  }

  // A FIFO in the ignore file's place would keep the inspection waiting for a writer for ever:
  // it is passed over, and the status bar says so.
  void anIgnoreFileThatIsAFifoIsPassedOver() {
    ReferenceTool tool;
    const fs::path bundle = demoApplication(testName());
    const fs::path fifo = bundle.parent_path() / ".obrelle-ignore";
    QCOMPARE(mkfifo(fifo.c_str(), 0644), 0);
    MainWindow window;
    window.inspections().addFiles({bundle.string()});
    QVERIFY(waitForInspections(window));
    QCOMPARE(window.fileList()->view()->model()->rowCount(), 1);
    QCOMPARE(window.window()->statusBar()->currentMessage(),
             QString::fromStdString(fifo.string() + " is a FIFO, not an ignore file: passed over"));
  }

  // Icons for the severities, names for header numbers (the numbers in the tooltip and the
  // record), permissions as letters with the octal number.
  void iconsAndNames() {
    ReferenceTool tool;
    const fs::path bundle = demoApplication(testName());
    const auto clean = copiesOfExecutable(testName(), {"clean"});
    MainWindow window;
    window.inspections().addFiles({bundle.string(), clean[0]});
    QVERIFY(waitForInspections(window));
    const QAbstractItemModel& list = *window.fileList()->view()->model();
    QCOMPARE(list.data(list.index(0, 0)).toString(), "Demo.app");
    // The worst finding of the whole result: the bundle misses a library; the plain tool
    // only links a system library that is not checked here.
    auto iconKey = [&](int row) { return list.data(list.index(row, 0), Qt::DecorationRole).value<QIcon>().cacheKey(); };
    QCOMPARE(iconKey(0), iconForSeverity(Severity::Error).cacheKey());
    QCOMPARE(iconKey(1), iconForSeverity(Severity::Comment).cacheKey());
    QVERIFY(!list.data(list.index(0, 1), Qt::DecorationRole).isValid());

    window.setResult(handMadeMaster());
    const auto& outline = window.results()->outline();
    const int cpu = outline.columnWithIdentifier("header.cputype");
    const int type = outline.columnWithIdentifier("header.filetype");
    QCOMPARE(outline.data(outline.index(0, cpu)).toString(), "arm64, x86_64");  // every slice, Apple silicon's first
    QCOMPARE(outline.data(outline.index(0, type)).toString(), "executable");
    QCOMPARE(outline.data(outline.index(1, cpu)).toString(), "x86_64");
    QCOMPARE(outline.data(outline.index(1, type)).toString(), "dylib");
    QVERIFY(outline.data(outline.index(1, cpu), Qt::ToolTipRole).toString().startsWith("CPU type 16777223"));
    // Every slice of a file; for a library that only some slices list, those.
    const int architectures = outline.columnWithIdentifier("architectures");
    QCOMPARE(outline.data(outline.index(0, architectures)).toString(), "x86_64, arm64");
    QCOMPARE(outline.data(outline.index(1, architectures, outline.index(0, 0))).toString(), "arm64 only");
    QVERIFY(!outline.data(outline.index(1, architectures)).isValid());
    QVERIFY(!outline.data(outline.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!outline.data(outline.index(1, 0), Qt::DecorationRole).isValid());
    QVERIFY(!outline.data(outline.index(0, 1), Qt::DecorationRole).isValid());
    const QModelIndex warnedLibrary = outline.index(0, 0, outline.index(0, 0));
    QVERIFY(!outline.data(warnedLibrary, Qt::DecorationRole).value<QIcon>().isNull());

    test::HandMadeFile made("/x/a");
    made.record().attributes.emplace().posixPermissions = 0750;
    const ShownWalkRef permissions = test::shownWalkOf({made.take()});
    const ResultItem item("/x/a", *permissions, *permissions->file("/x/a"), nullptr, 0);
    const auto tip = cellToolTip("attributes.NSFilePosixPermissions", item.resultRow(), item.values());
    QVERIFY(tip && tip->find("rwxr-x--- (0750)") != std::string::npos);
  }

  // Add Folder Contents: every Mach-O file under the folder, each a file of its own and
  // walked alone; the first becomes the selection. The folder is an npm package for arm64
  // Macs, which its Intel files fail.
  void addingAFoldersContents() {
    ReferenceTool tool;
    const auto paths = copiesOfExecutable(testName(), {"one", "two"});
    const fs::path folder = fs::path(paths[0]).parent_path();
    fs::create_directory(folder / "sub");
    fs::copy_file(paths[0], folder / "sub" / "three");
    std::ofstream(folder / "notes.txt") << "not a program\n";
    std::ofstream(folder / "package.json") << R"({"os": ["darwin"], "cpu": ["arm64"]})";
    RecordingWindow window;
    window.inspections().addFolderContents(folder.string());
    QVERIFY(waitForInspections(window));
    QCOMPARE(listedNames(window), (QStringList{"one", "three", "two"}));
    QCOMPARE(window.walks.size(), 3u);
    for (const std::vector<std::string>& walk : window.walks) QCOMPARE(walk.size(), 1u);
    QCOMPARE(window.fileList()->selectedPaths(), window.walks.front());
    QVERIFY(window.results()->outline().result());
    std::vector<std::string> codes;
    for (const auto& [key, file] : window.results()->outline().result()->files())
      for (const Finding& finding : file.findings)
        if (finding.severity == Severity::Error && isCounted(finding)) codes.push_back(finding.code);
    QCOMPARE(codes, std::vector<std::string>{code::kNpmCpuArchitecture});

    window.inspections().addFolderContents((folder / "no-such-folder").string());
    QVERIFY(waitForInspections(window));
    QVERIFY(window.window()->statusBar()->currentMessage().contains("no folder at"));
  }
};

int main(int argc, char** argv) {
  ObrelleApplication app(argc, argv);
  WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"
