// The results outline: children, expandability, values, colours and tooltips of file rows
// and library rows, the permissions column, and the outline of a real inspected bundle.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QFont>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include "analysis/WalkResultDictionary.h"
#include "app/AppTestSupport.h"
#include "app/ObrelleApplication.h"
#include "app/PathDelegate.h"
#include "app/PathElision.h"
#include "app/PermissionsDelegate.h"
#include "app/ResultCell.h"
#include "app/ResultsModel.h"
#include "app/Severity.h"
#include "foundation/FileManager.h"
#include "support/HandMadeWalk.h"

using namespace obrelle;
using namespace obrelle::apptest;

// QTest::addColumn and QFETCH pass column values through Qt's meta-type system, so the vector type
// is declared to it here. The macro specialises a Qt template and must stand outside any
// namespace, with the type's full name, ahead of its first use in cellAppearance_data.
Q_DECLARE_METATYPE(std::vector<obrelle::Finding>)

namespace {

// The tests compare these with the model's colours by QColor equality, which looks at 16-bit
// components. Build a new colour the way the application does: 0.5 from fromRgbF is stored as
// 32768, while an 8-bit 128 becomes 32896, and the two are not equal.
const QColor kRed = QColor::fromRgbF(1.0f, 0.0f, 0.0f);
const QColor kOrange = QColor::fromRgbF(1.0f, 0.5f, 0.0f);
// The division must be in floating point: 1 / 3 in integers is 0, which is black, and a row with a
// comment could no longer be told from a row with no findings.
const QColor kDarkGrey = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
const QColor kBlack = QColor::fromRgbF(0.0f, 0.0f, 0.0f);
const QColor kWhite = QColor(Qt::white);

// A file as the walk holds it: /x/Demo with a header and permissions 0755.
test::HandMadeFile demoFile() {
  // What is returned is still the builder, not a finished file, so that callers can add libraries
  // or set more of the record before they call take().
  test::HandMadeFile file("/x/Demo");
  file.header("16777223", "2");
  FileAttributes attributes;
  // The leading zero makes this octal: 0755 is 493 in decimal and reads rwxr-xr-x. A plain 755
  // would be 01363, with quite other permission bits.
  attributes.posixPermissions = 0755;
  file.record().attributes = attributes;
  return file;
}

// Callers give the severity first, but the braces fill a Finding in the order text, code,
// severity. Tests that need an ignored or baseline finding set that flag on the returned copy.
Finding finding(Severity severity, std::string text, std::string code = {}) {
  return {std::move(text), std::move(code), severity};
}

// A result of one file that holds findings, either as the file's own or as those of its only
// library (under a file with an error of its own, which must not rub off).
ShownWalkRef resultHolding(const std::vector<Finding>& findings, bool asLibrary) {
  std::vector<WalkedFile> files;
  if (!asLibrary) {
    WalkedFile file = test::HandMadeFile("/k/item").take();
    // Replaces the file's whole list, so an empty vector gives a row with no findings at all.
    file.findings = findings;
    files.push_back(std::move(file));
  } else {
    WalkedFile holder =
        test::HandMadeFile("/k/holder").finding(Severity::Error, "", "the holder's own error").library("p").take();
    // The library exists because library("p") made it, so front() is valid. The holder's error
    // stays in the file's own list: if a library row took its colour from its file, the library
    // cases of cellAppearance that expect no background would turn red.
    holder.libraries->front().findings = findings;
    files.push_back(std::move(holder));
  }
  return test::shownWalkOf(std::move(files));
}

// Child rows hang below the index in column 0, so the parent is index(0, 0) whatever column is
// asked for; the column picks the cell in the child row alone.
QModelIndex itemIndex(const QAbstractItemModel& model, bool asLibrary, int column = 0) {
  const QModelIndex file = model.index(0, column);
  return asLibrary ? model.index(0, column, model.index(0, 0)) : file;
}

// An invalid variant stays invalid instead of being read as a brush: a default QBrush has the
// colour black, so a cell without a background would otherwise look like one with a black
// background.
QVariant brushColour(const QVariant& brush) {
  return brush.isValid() ? QVariant(brush.value<QBrush>().color()) : QVariant();
}

}  // namespace

// QTest runs the private slots as tests; a slot whose name ends in _data fills the table for the
// slot without that ending. Most tests build files by hand, turn them into a result with
// shownWalkOf, give it to a window or model and read the cells back. The tests that call
// demoApplication go through a real inspection instead and must wait for it before they look at
// the outline.
class OutlineTest : public QObject {
  Q_OBJECT

 private slots:
  void childrenAndExpandability() {
    std::vector<WalkedFile> files;
    files.push_back(test::HandMadeFile("/x/libhelper.dylib").take());
    // The list is present with nothing in it, unlike that of notes.txt, which is never given one.
    // Both kinds must answer false to hasChildren, or the view would offer an expander that opens
    // nothing.
    files.back().libraries.emplace();  // a list, but empty
    files.push_back(test::HandMadeFile("/x/notes.txt").finding(Severity::Error, "", "is not a mach-o file").take());
    files.push_back(test::HandMadeFile("/x/Demo")
                        .header("16777223", "2")
                        .library("@executable_path/../Frameworks/libhelper.dylib")
                        .library("/usr/lib/libSystem.B.dylib")
                        .take());
    const ShownWalkRef result = test::shownWalkOf(std::move(files));
    // The checks below compare addresses, not contents, so this pointer and the model's must lead
    // into the same result. The local result keeps the files alive until the end of the test.
    const WalkedFile* app = result->file("/x/Demo");
    MainWindow window;
    window.setResult(result);

    const ResultsModel& results = window.results()->outline();
    auto file = [&](int row) { return results.index(row, 0); };
    QCOMPARE(results.rowCount(), 3);
    // Demo was added last and is still row 0: the rows run Demo, libhelper.dylib, notes.txt, not
    // in the order in which the files were pushed.
    QCOMPARE(ResultsModel::itemOf(file(0))->file(), app);
    QCOMPARE(ResultsModel::itemOf(file(1))->file(), result->file("/x/libhelper.dylib"));
    QCOMPARE(ResultsModel::itemOf(file(2))->file(), result->file("/x/notes.txt"));
    QCOMPARE(results.rowCount(file(0)), 2);
    // The very library of the walk, not a copy.
    QCOMPARE(ResultsModel::itemOf(results.index(1, 0, file(0)))->library(), &app->libraries->at(1));
    QVERIFY(results.hasChildren(file(0)));
    QVERIFY2(!results.hasChildren(file(1)), "an empty list opens to nothing");
    QVERIFY(!results.hasChildren(file(2)));
    QVERIFY(!results.hasChildren(results.index(0, 0, file(0))));

    // Through the filter, the same items.
    const QAbstractItemModel& model = *window.results()->outlineView()->model();
    const QModelIndex appRow = model.index(0, 0);
    QCOMPARE(ResultsModel::itemOf(appRow)->file(), app);
    // The cell is in column 3, yet its item is the same library: an item belongs to the row, not
    // to the column.
    QCOMPARE(ResultsModel::itemOf(model.index(0, 3, appRow))->library(), &app->libraries->at(0));
    // A child in column 2 must still name its parent by the index in column 0. A parent index that
    // carried the child's column would not equal appRow.
    QCOMPARE(model.parent(model.index(1, 2, appRow)), appRow);
    QVERIFY(model.hasChildren(appRow));
    QVERIFY(!model.hasChildren(model.index(1, 0)));
    QVERIFY(!model.hasChildren(model.index(0, 0, appRow)));

    // The reference to the view's model was taken before this call and is read after it, so the
    // rows have to go from that same model object.
    window.setResult(nullptr);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(window.results()->filter().shownFileKeys().empty());
  }

  // The rows have one height, the first row's; a first row without an icon must not make
  // them too low for the icons of the rows after it. A small font makes the text's own
  // height less than the icon's, as it is on many desktops.
  void rowsFitTheSeverityIconsWhateverTheFirstRowHolds() {
    // The names fix the row order: "clean" sorts before "faulty", so when both are shown the row
    // without an icon comes first.
    auto clean = [] { return test::HandMadeFile("/a/clean").take(); };
    auto faulty = [] { return test::HandMadeFile("/b/faulty").finding(Severity::Error, "", "an error").take(); };
    // The height of each row of a fresh window that shows files.
    auto rowHeights = [](std::vector<WalkedFile> files) {
      // Declared before the window and therefore destroyed after it, so the result outlives the
      // widgets that show it.
      const ShownWalkRef result = test::shownWalkOf(std::move(files));
      MainWindow window;
      QTreeView* outline = window.results()->outlineView();
      QFont small = outline->font();
      small.setPixelSize(9);
      outline->setFont(small);
      // The font is set and the window is on screen before any row exists, so the heights are
      // worked out with the small font in a laid-out view.
      window.window()->show();
      // A window that never appears gives an empty list, which fails the caller's comparison of
      // size or heights rather than passing unnoticed.
      if (!QTest::qWaitForWindowExposed(window.window())) return QList<int>();
      window.setResult(result);
      QList<int> heights;
      for (int row = 0; row < outline->model()->rowCount(); ++row)
        heights << outline->visualRect(outline->model()->index(row, 0)).height();
      return heights;
    };
    std::vector<WalkedFile> one;
    one.push_back(faulty());
    const QList<int> iconFirst = rowHeights(std::move(one));
    QCOMPARE(iconFirst.size(), 1);
    // This first measure is the yardstick for the next: once it is known to hold the icon, both
    // rows of the second window must have exactly the same height.
    QVERIFY2(iconFirst[0] >= kSeverityIconSize, qPrintable(QString::number(iconFirst[0])));
    // The first row has no icon, the second has.
    std::vector<WalkedFile> two;
    two.push_back(clean());
    two.push_back(faulty());
    QCOMPARE(rowHeights(std::move(two)), (QList<int>{iconFirst[0], iconFirst[0]}));
    MainWindow window;
    QCOMPARE(window.results()->outlineView()->iconSize(), QSize(kSeverityIconSize, kSeverityIconSize));
  }

  // A system library that nothing checked stands apart from the findings: in italics and
  // without an icon; any other comment beside it is a finding as before.
  void aSystemLibraryNotCheckedIsShownApartFromTheFindings() {
    // This finding and the next have the same severity, so severity alone cannot tell the row to
    // be shown apart from one with an ordinary comment.
    const Finding notChecked =
        finding(Severity::Comment, "system library, not on this machine: not checked", code::kSystemNotChecked);
    const Finding noSignature = finding(Severity::Comment, "no code signature", code::kUnsigned);
    Finding accepted = finding(Severity::Warning, "accepted", code::kPermissions);
    // The flag takes the warning out of the count. With it, the row that also holds notChecked is
    // still shown apart, as the fourth case expects.
    accepted.ignored = true;
    const struct {
      const char* name;
      std::vector<Finding> findings;
      bool apart;
    } cases[] = {
        {"not checked", {notChecked}, true},
        {"another comment", {noSignature}, false},
        {"both", {notChecked, noSignature}, false},
        {"not checked, and a finding a rule accepted", {notChecked, accepted}, true},
        {"no finding", {}, false},
    };
    for (const auto& c : cases) {
      ResultsModel model({"path"}, {"Path"});
      model.setResult(resultHolding(c.findings, false));
      const QModelIndex row = model.index(0, 0);
      QCOMPARE(model.data(row, Qt::FontRole).value<QFont>().italic(), c.apart);
      // An icon is missing for two reasons: the row is shown apart, or it has no finding. In the
      // case "both" neither holds, so an icon is expected. The name becomes a std::string because
      // comparing two char pointers would compare addresses.
      QCOMPARE(model.data(row, Qt::DecorationRole).isNull(), c.apart || std::string(c.name) == "no finding");
    }
  }

  void fileRowsStandInTheOrderOfTheirNames() {
    MainWindow window;
    std::vector<WalkedFile> files;
    for (const char* path : {"/usr/lib/libobjc.A.dylib", "/S/Foundation.framework/Versions/C/Foundation",
                             "/usr/lib/libSystem.B.dylib", "/S/AppKit.framework/Versions/C/AppKit"})
      files.push_back(test::HandMadeFile(path).take());
    window.setResult(test::shownWalkOf(std::move(files)));
    QStringList names;
    // The keys are full paths; section('/', -1) keeps what follows the last slash, which is enough
    // to check the order.
    for (const std::string& key : window.results()->filter().shownFileKeys())
      names << QString::fromStdString(key).section('/', -1);
    // Case counts in the order: libSystem stands before libobjc because a capital S sorts before a
    // small o. An order that ignored case would swap the two.
    QCOMPARE(names, (QStringList{"AppKit", "Foundation", "libSystem.B.dylib", "libobjc.A.dylib"}));
  }

  // A path too long for its column keeps its file name whole and loses the middle of its
  // folders; one that fits, or has no folder, stays as it is.
  void pathsAreCutInTheirFolderPartOnly_data() {
    QTest::addColumn<QString>("path");
    // The width is given as a text to be measured, not in pixels, so the rows hold for whatever
    // font the machine has.
    QTest::addColumn<QString>("widthOf");  // the column is as wide as this text
    QTest::addColumn<QString>("shown");    // "*" for "cut in the folder part"
    const QString path = "/Users/someone/Projects/build/lib/libfoo.dylib";
    QTest::newRow("fits") << path << path << path;
    QTest::newRow("folder cut in the middle") << path << "/Users/so\u2026d/lib/libfoo.dylib"
                                              << "*";
    QTest::newRow("room for the name only") << path << "libfoo.dylib"
                                            << "libfoo.dylib";
    // Here the result is wider than the column: the file name is never shortened, even when the
    // column has room for four letters. The next row asks the same of a path that has no folder to
    // cut.
    QTest::newRow("narrower than the name: the name whole") << path << "libf"
                                                            << "libfoo.dylib";
    QTest::newRow("no folder") << "libfoo.dylib"
                               << "lib"
                               << "libfoo.dylib";
  }
  void pathsAreCutInTheirFolderPartOnly() {
    QFETCH(QString, path);
    QFETCH(QString, widthOf);
    QFETCH(QString, shown);
    // The same metrics measure the column and cut the path; with two different fonts the
    // comparison of widths at the end would mean nothing.
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(widthOf);
    const QString cut = elidedPath(path, metrics, width);
    // Where the cut leaves part of the folders, the exact place depends on the font, so such a row
    // is marked "*" and checked by its shape. The other rows have one right answer and stop here.
    if (shown != "*") {
      QCOMPARE(cut, shown);
      return;
    }
    QVERIFY2(cut.startsWith("/Users/") && cut.endsWith("/libfoo.dylib") && cut.contains(QChar(0x2026)),
             qPrintable(cut));
    // The width is checked for "*" rows alone, since a whole file name may be wider than its
    // column.
    QVERIFY(metrics.horizontalAdvance(cut) <= width);
  }

  // Both views cut their paths so: the outline's narrow path column shows the name whole.
  void theViewsCutPathsInTheirFolderPart() {
    const std::string path = "/Users/someone/Projects/build/lib/libfoo.dylib";
    MainWindow window;
    window.window()->resize(300, 400);
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    std::vector<WalkedFile> files;
    files.push_back(test::HandMadeFile(path).take());
    window.setResult(test::shownWalkOf(std::move(files)), {path});
    for (QTreeView* view : {window.results()->outlineView(), window.results()->treeView()}) {
      // qobject_cast gives null if the column has no delegate or one of another class, so the next
      // check also proves that the view uses PathDelegate for its paths.
      auto* delegate = qobject_cast<PathDelegate*>(view->itemDelegateForColumn(0));
      QVERIFY(delegate != nullptr);
      view->setColumnWidth(0, 160);
      QStyleOptionViewItem option;
      // The option is filled by hand, as a view does before it paints. initFrom sets the rectangle
      // to that of the whole widget, so the cell's own rectangle has to be set after it.
      option.initFrom(view);
      option.widget = view;
      option.rect = view->visualRect(view->model()->index(0, 0));
      // Both views get the same 140 pixels, whatever their indentation takes from the column, and
      // the path is too long for that.
      option.rect.setWidth(140);
      option.decorationSize = view->iconSize();
      const QString shown = delegate->shownText(option, view->model()->index(0, 0));
      QVERIFY2(shown.endsWith("/libfoo.dylib") && shown.contains(QChar(0x2026)), qPrintable(shown));
    }
  }

  void cellAppearance_data() {
    QTest::addColumn<std::vector<Finding>>("findings");
    QTest::addColumn<bool>("asLibrary");
    QTest::addColumn<QVariant>("background");  // a colour, or nothing
    QTest::addColumn<QColor>("text");

    const QVariant none;
    // Each case is added twice, once for a file row and once for a library row, with the same
    // expectations: the colours must not depend on the kind of row.
    for (const bool asLibrary : {false, true}) {
      const char* level = asLibrary ? "library row" : "file row";
      auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s, %s", level, what); };
      const Finding e = finding(Severity::Error, "e"), w = finding(Severity::Warning, "w"),
                    c = finding(Severity::Comment, "c");
      // Copies of e and w, flagged below, so that the plain error and warning used in the other
      // rows keep their flags unset.
      Finding ignored = e, inBaseline = w;
      ignored.ignored = true;
      inBaseline.inBaseline = true;
      using Findings = std::vector<Finding>;
      row("error") << Findings{e} << asLibrary << QVariant(kRed) << kWhite;
      // The graver finding comes second here, as it does in "warning and comment", so the colour
      // must follow the gravest finding and not the first one in the list.
      row("error and warning") << Findings{w, e} << asLibrary << QVariant(kRed) << kWhite;
      row("two warnings") << Findings{w, w} << asLibrary << QVariant(kOrange) << kBlack;
      row("warning and comment") << Findings{c, w} << asLibrary << QVariant(kOrange) << kBlack;
      // A comment colours the text and not the cell: no background at all, and dark grey letters
      // where a row without findings has black ones.
      row("comment") << Findings{c} << asLibrary << none << kDarkGrey;
      row("two comments") << Findings{c, c} << asLibrary << none << kDarkGrey;
      row("no findings") << Findings{} << asLibrary << none << kBlack;
      // Findings a rule accepted or a baseline holds do not colour the row.
      row("an error accepted, a warning in the baseline")
          << Findings{ignored, inBaseline, c} << asLibrary << none << kDarkGrey;
    }
  }
  void cellAppearance() {
    QFETCH(std::vector<Finding>, findings);
    QFETCH(bool, asLibrary);
    QFETCH(QVariant, background);
    QFETCH(QColor, text);

    MainWindow window;
    window.setResult(resultHolding(findings, asLibrary));
    const QAbstractItemModel& model = *window.results()->outlineView()->model();
    for (int column = 0; column < model.columnCount(); ++column) {  // all cells of a row look alike
      const QModelIndex index = itemIndex(model, asLibrary, column);
      // Makes sure the cell belongs to the intended kind of row before its colours are judged:
      // library() is null for a file row and set for a library row.
      QCOMPARE(ResultsModel::itemOf(index)->library() != nullptr, asLibrary);
      QCOMPARE(brushColour(model.data(index, Qt::BackgroundRole)), background);
      QCOMPARE(model.data(index, Qt::ForegroundRole).value<QBrush>().color(), text);
    }
    // cellLook is asked directly for the same item. Its drawsBackground must agree with the model,
    // which gives a background brush in just those cases where a colour is expected.
    const CellLook cell = cellLook(ResultsModel::itemOf(itemIndex(model, asLibrary))->resultRow());
    QCOMPARE(cell.controlSize, CellLook::ControlSize::Small);
    QCOMPARE(cell.drawsBackground, background.isValid());
  }

  void toolTips() {
    const QString permissions = "attributes.NSFilePosixPermissions";
    const Finding e = finding(Severity::Error, "e"), w = finding(Severity::Warning, "w");
    using Findings = std::vector<Finding>;
    // The cases go straight to cellToolTip, without a window. A case may stop after its tip, as
    // the later members have defaults; one that sets a later member has to spell out those before
    // it.
    const struct {
      const char* name;
      bool library;  // the row of /usr/lib/libz.1.dylib under /x/Demo, else /x/Demo's own
      Findings findings;
      // The ending of the identifier decides, and case counts: "installpath" gives the header just
      // as "path" does, while "Path" is treated as an ordinary column and gives the findings.
      QString column;
      // An invalid QVariant means that no tooltip is expected, which is not the same as an empty
      // text.
      QVariant tip;  // the text; "<header>" or "<attributes>" for that dictionary's text form
      std::optional<FoundBy> foundBy = std::nullopt;
      std::string resolved = {};
      std::vector<std::string> tried = {};
      bool unreadable = false;  // a file without a header or attributes
    } cases[] = {
        {"file row, path column: the header", false, {e}, "path", "<header>"},
        {"file row, permissions column: the attributes", false, {e}, permissions, "<attributes>"},
        {"file row, other column: the error only", false, {e, w}, "version", "e"},
        {"file row, the CPU type column: its number, then the findings",
         false,
         {w},
         "header.cputype",
         "CPU type 16777223\nw"},
        {"file row, the file type column: its number", false, {}, "header.filetype", "file type 2"},
        {"file row, the architectures column: no number", false, {w}, "architectures", "w"},
        {"file row, \"Path\" is not \"path\"", false, {w}, "Path", "w"},
        {"file row, any identifier ending in path", false, {}, "installpath", "<header>"},
        {"two warnings, one per line, in order",
         false,
         {finding(Severity::Warning, "second added first"), finding(Severity::Warning, "then this")},
         "version",
         "second added first\nthen this"},
        {"three errors",
         false,
         {finding(Severity::Error, "a"), finding(Severity::Error, "b"), finding(Severity::Error, "c")},
         "cmd",
         "a\nb\nc"},
        {"a finding's text is not quoted",
         false,
         {finding(Severity::Comment, "libz.1.dylib version:1.2.11 actual:\"1.3\"")},
         "version",
         "libz.1.dylib version:1.2.11 actual:\"1.3\""},
        {"names in findings: stray bytes and controls escaped, one line each",
         false,
         {finding(Severity::Error, "file not at it's intended place /caf\xe9/lib\x1b[2J"),
          finding(Severity::Error, "b")},
         "version",
         "file not at it's intended place /caf\\xE9/lib\\x1B[2J\nb"},
        {"file row without findings", false, {}, "version", QVariant()},
        {"unreadable file, path column: its error",
         false,
         {finding(Severity::Error, "is not a mach-o file")},
         "path",
         "is not a mach-o file",
         std::nullopt,
         {},
         {},
         true},
        {"library row, path column: its findings",
         true,
         {finding(Severity::Comment, "actual version:1.3")},
         "path",
         "actual version:1.3"},
        {"library row, permissions column: its findings",
         true,
         {finding(Severity::Warning, "compatibility mismatch 1.0.0")},
         permissions,
         "compatibility mismatch 1.0.0"},
        {"library row without findings, path column", true, {}, "path", QVariant()},
        {"library row: its findings, then how it was found and where",
         true,
         {finding(Severity::Comment, "actual version:1.3")},
         "path",
         "actual version:1.3\nfound by @rpath @loader_path/../lib at /x/lib/libz.1.dylib",
         FoundBy(HowFound::Rpath, "@loader_path/../lib"),
         "/x/lib/libz.1.dylib"},
        {"library row found at its own name: how only",
         true,
         {},
         "version",
         "found by path",
         FoundBy(HowFound::Path),
         "/usr/lib/libz.1.dylib"},
        {"library row that nothing found: the paths tried, escaped",
         true,
         {finding(Severity::Error, "Is not at its intended place @rpath/libz.1.dylib")},
         "path",
         "Is not at its intended place @rpath/libz.1.dylib\ntried: /a/libz.1.dylib, /caf\\xE9/libz.1.dylib",
         std::nullopt,
         {},
         {"/a/libz.1.dylib", "/caf\xe9/libz.1.dylib"}},
    };
    for (const auto& c : cases) {
      // Without a header the path column has nothing of its own to show, so the unreadable case
      // expects the file's error there instead.
      test::HandMadeFile made = c.unreadable ? test::HandMadeFile("/x/notes.txt") : demoFile();
      // The library is added in every case, also where the file's row is asked, so a file row's
      // expected text shows as well that nothing of the library gets into it.
      made.library("/usr/lib/libz.1.dylib", c.resolved, c.foundBy.value_or(FoundBy()));
      if (!c.tried.empty()) made.triedPaths(c.tried);
      std::vector<WalkedFile> files;
      files.push_back(made.take());
      (c.library ? files.back().libraries->front().findings : files.back().findings) = c.findings;
      const ShownWalkRef result = test::shownWalkOf(std::move(files));
      const WalkedFile& file = result->files().begin()->second;
      // Of the file and the library, one is set and the other null; that tells cellToolTip which
      // kind of row it is asked about. Both pointers lead into result, which lives as long as the
      // row.
      const ResultRow row{result.get(), c.library ? nullptr : &file, c.library ? &file.libraries->front() : nullptr};
      const InfoDictionaryRef values =
          c.library ? walkedLibraryDictionary(*row.library, {}) : walkedFileDictionary(file, {});
      QVariant tip = c.tip;
      // The marker is replaced by the description of the same dictionary that cellToolTip
      // receives, so the test does not fix the layout of that text.
      if (tip == QVariant("<header>")) tip = QString::fromStdString(values->objectForKey("header")->description());
      if (tip == QVariant("<attributes>")) {
        // A copy, because the permissions are about to be overwritten and values is still passed
        // to cellToolTip below. The tooltip is expected to show 0755 as "rwxr-xr-x (0755)" and not
        // as a bare number.
        const InfoDictionaryRef attributes = values->dictionaryForKey("attributes")->shallowCopy();
        attributes->setObject("rwxr-xr-x (0755)", "NSFilePosixPermissions");
        tip = QString::fromStdString(attributes->description());
      }
      // No answer becomes an invalid QVariant, to match the cases without a tip. The message names
      // the case, since all of them run in one test function.
      const auto answer = cellToolTip(c.column.toStdString(), row, *values);
      QVERIFY2((answer ? QVariant(QString::fromStdString(*answer)) : QVariant()) == tip,
               qPrintable(QString(c.name) + ": " + (answer ? QString::fromStdString(*answer) : "none")));
    }
  }

  void cellValuesFollowTheColumnsKeyPaths() {
    test::HandMadeFile demo = demoFile();
    demo.record().isExecutable = true;
    std::vector<WalkedFile> files;
    files.push_back(demo.library("/usr/lib/libz.1.dylib").take());
    const ShownWalkRef result = test::shownWalkOf(std::move(files));
    const InfoDictionaryRef record = walkedFileDictionary(*result->file("/x/Demo"), {});
    const InfoDictionaryRef entry = walkedLibraryDictionary(result->file("/x/Demo")->libraries->front(), {});
    // The header's numbers are kept as text while the permissions are an unsigned integer, so the
    // two expected values are of different types.
    QCOMPARE(*cellValue("header.cputype", *record), InfoValue("16777223"));
    QCOMPARE(*cellValue("attributes.NSFilePosixPermissions", *record), InfoValue::unsignedInteger(0755));
    QVERIFY(!cellValue("attributes.NSFilePosixPermissions", *entry));
    // A key path that goes on below a plain value finds nothing; it must not fall back to the
    // value of "path".
    QVERIFY(!cellValue("path.more", *record));
    // "cmd" belongs to library entries: a file's record gives nothing for it, while the library
    // row further down shows LC_LOAD_DYLIB.
    QVERIFY(!cellValue("cmd", *record));

    MainWindow window;
    // Through the view: the permissions column shows nine letters, and nothing where a row
    // has no attributes.
    window.setResult(result);
    const auto& model = window.results()->outline();
    // The column number comes from the results model but is used on the view, which shows the
    // filter over that model. This works as long as the filter leaves the columns in their places.
    const int permissions = model.columnWithIdentifier("attributes.NSFilePosixPermissions");
    const auto* delegate =
        qobject_cast<PermissionsDelegate*>(window.results()->outlineView()->itemDelegateForColumn(permissions));
    QVERIFY(delegate);
    const QModelIndex fileCell = model.index(0, permissions);
    // The model's cell holds the number; the letters are made by the delegate, which is why the
    // two are combined here.
    QCOMPARE(delegate->displayText(model.data(fileCell), QLocale()), "rwxr-xr-x");
    QVERIFY(!model.data(model.index(0, permissions, model.index(0, 0))).isValid());
    QCOMPARE(model.data(model.index(0, model.columnWithIdentifier("cmd"), model.index(0, 0))).toString(),
             "LC_LOAD_DYLIB");
    // The delegate reads numbers, so a text gives nine dashes even if it already looks like
    // permissions.
    QCOMPARE(delegate->displayText(QVariant(QString("rwxr-xr-x")), QLocale()), "---------");
    // Only the lower nine bits are shown: 04644 loses its leading 4, the set-user-ID bit, and 0644
    // reads rw-r--r--.
    QCOMPARE(delegate->displayText(QVariant::fromValue<qulonglong>(04644), QLocale()), "rw-r--r--");
  }

  void anInspectedBundle() {
    ReferenceTool tool;
    const auto bundle = demoApplication(QTest::currentTestFunction());
    MainWindow window;
    const auto data = dragData({fileUrl(bundle.string())});
    QVERIFY(dropOnto(window.fileList()->view()->viewport(), *data).dropAccepted);
    // The drop starts the inspection but does not finish it, so the file list and the results are
    // read after this wait.
    QVERIFY(waitForInspections(window));
    QCOMPARE(window.fileList()->model().paths(), std::vector<std::string>{bundle.string()});
    // Selecting the file brings its result into the outline, as the next line checks.
    window.fileList()->view()->selectRow(0);
    QVERIFY(window.results()->outline().result());

    const auto& model = window.results()->outline();
    const std::string executable = (bundle / "Contents/MacOS/Demo").string();
    // Looks up the executable's row by its full path. The keys come from the filter and the row
    // count from the model below it; no filter text is set, so both have the same rows in the same
    // order. The -1 stays if the executable is not found.
    int demoRow = -1;
    for (int row = 0; row < model.rowCount(); ++row)
      if (window.results()->filter().shownFileKeys()[static_cast<std::size_t>(row)] == executable) demoRow = row;
    QVERIFY(demoRow >= 0);

    const QModelIndex demo = model.index(demoRow, 0);
    const WalkedFile& file = *ResultsModel::itemOf(demo)->file();
    QVERIFY(file.libraries && file.libraries->size() == 3);
    QVERIFY(model.hasChildren(demo));
    QCOMPARE(model.rowCount(demo), 3);
    QStringList children;
    for (int row = 0; row < 3; ++row) {
      const QModelIndex child = model.index(row, 0, demo);
      QCOMPARE(ResultsModel::itemOf(child)->library(), &file.libraries->at(static_cast<std::size_t>(row)));
      children << model.data(child).toString();
    }
    // Libraries keep the order of the file's own list and are not sorted by name as files are:
    // libhelper stands before libgone.
    QCOMPARE(children, (QStringList{"@executable_path/../Frameworks/libhelper.dylib",
                                    "@executable_path/../Frameworks/libgone.dylib", "/usr/lib/libSystem.B.dylib"}));

    // The missing library makes the executable's row red; its tooltip on the path column is
    // the header, elsewhere the findings.
    QCOMPARE(brushColour(model.data(demo, Qt::BackgroundRole)), QVariant(kRed));
    QVERIFY(model.data(demo, Qt::ToolTipRole).toString().contains("cputype"));
    const QModelIndex demoVersion = model.index(demoRow, model.columnWithIdentifier("version"));
    QVERIFY(model.data(demoVersion, Qt::ToolTipRole).toString().contains("libgone.dylib"));
    // The helper the bundle carries is older than the one it was linked against.
    const QModelIndex helperEntry = model.index(0, model.columnWithIdentifier("compatibility"), demo);
    QCOMPARE(model.data(helperEntry).toString(), "2.0.0");
    QCOMPARE(brushColour(model.data(helperEntry, Qt::BackgroundRole)), QVariant(kOrange));
    QVERIFY(model.data(helperEntry, Qt::ToolTipRole).toString().contains("compatibility mismatch"));

    const int permissions = model.columnWithIdentifier("attributes.NSFilePosixPermissions");
    // The view returns the general delegate type, which has no displayText; hence the cast to
    // QStyledItemDelegate in the next statement.
    const auto* delegate = window.results()->outlineView()->itemDelegateForColumn(permissions);
    QCOMPARE(static_cast<const QStyledItemDelegate*>(delegate)->displayText(
                 model.data(model.index(demoRow, permissions)), QLocale()),
             "rwxr-xr-x");
    QVERIFY(
        model.data(model.index(demoRow, permissions), Qt::ToolTipRole).toString().contains("NSFilePosixPermissions"));
  }

  // The results model and the filter over it, through results, filters and a real inspection.
  void theOutlineModelsPassTheModelTester() {
    MainWindow window;
    // The testers follow the models' signals and check them again at each change, so the steps
    // below matter for the changes they cause as much as for their row counts. Both are declared
    // after the window and so go before the models they watch.
    QAbstractItemModelTester results(&window.results()->outline(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester filter(window.results()->outlineView()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    std::vector<WalkedFile> files;
    // The same library appears twice with the same finding, so the models have to tell two rows
    // apart that look alike.
    files.push_back(demoFile()
                        .library("/usr/lib/libz.1.dylib")
                        .libraryFinding(Severity::Warning, "", "w")
                        .library("/usr/lib/libz.1.dylib")
                        .libraryFinding(Severity::Warning, "", "w")
                        .take());
    files.push_back(test::HandMadeFile("/x/gone").finding(Severity::Error, "", "e").take());
    files.push_back(test::HandMadeFile("/x/empty").take());
    files.back().libraries.emplace();
    window.setResult(test::shownWalkOf(std::move(files)));
    // With the rows open, the filter changes below also have to add and remove children that are
    // in view.
    window.results()->outlineView()->expandAll();
    // Demo's own path has no "libz" in it; the file stays because one of its libraries matches.
    // The other two files go, which leaves one row.
    window.results()->setFilter("libz", false);
    QCOMPARE(window.results()->outlineView()->model()->rowCount(), 1);
    // With the flag set and no text, two files remain: Demo, for the warnings of its libraries,
    // and gone, for its own error. The file "empty" has no finding and is left out.
    window.results()->setFilter("", true);
    QCOMPARE(window.results()->outlineView()->model()->rowCount(), 2);
    window.results()->setFilter("", false);

    ReferenceTool tool;
    const auto bundle = demoApplication(QTest::currentTestFunction());
    window.inspections().addFiles({bundle.string()});
    QVERIFY(waitForInspections(window));
    window.fileList()->view()->selectRow(0);
    QVERIFY(window.results()->outlineView()->model()->rowCount() > 1);
    // Taking the result away while the testers still watch checks the emptying of both models too.
    window.setResult(nullptr);
  }

  // Ctrl+C copies what has the focus: a field's selected text, else the selected row's path.
  void copyTakesTheFocusedTextOrTheSelectedRow() {
    MainWindow window;
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    std::vector<WalkedFile> files;
    files.push_back(test::HandMadeFile("/x/Demo").library("/usr/lib/libz.1.dylib").take());
    window.setResult(test::shownWalkOf(std::move(files)));
    QTreeView* outline = window.results()->outlineView();
    outline->setFocus();
    // The current row is the library below Demo, so the path expected from the copy is the
    // library's and not the file's.
    outline->setCurrentIndex(outline->model()->index(0, 0, outline->model()->index(0, 0)));
    // Emptied first, so that the text found after the key press cannot be left over from something
    // copied earlier.
    QApplication::clipboard()->clear();
    QTest::keyClick(outline, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("/usr/lib/libz.1.dylib"));

    window.results()->searchField()->setFocus();
    window.results()->searchField()->setText("libz and more");
    // Four characters from the start of "libz and more" are "libz". The outline still has its
    // current row, so the copied text shows that the focus decides.
    window.results()->searchField()->setSelection(0, 4);
    QTest::keyClick(window.results()->searchField(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("libz"));
    window.results()->setFilter("", false);

    // From the file list, every selected file's whole path, one a line.
    ReferenceTool tool;
    const auto bundle = demoApplication(QTest::currentTestFunction());
    const std::string program = (bundle / "Contents/MacOS/Demo").string();
    window.inspections().addFiles({bundle.string(), program});
    QVERIFY(waitForInspections(window));
    window.fileList()->selectPaths({bundle.string(), program});
    window.fileList()->view()->setFocus();
    QTest::keyClick(window.fileList()->view(), Qt::Key_C, Qt::ControlModifier);
    // The paths stand in the order of the list, with a line break between them and none after the
    // last.
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(bundle.string() + "\n" + program));
  }
};

// Written out instead of using a QTest macro because the tests need an ObrelleApplication. It must
// exist before the first widget is made and outlive the test object. The include of the .moc file
// below is needed because the Q_OBJECT class is defined in a source file.
int main(int argc, char** argv) {
  ObrelleApplication app(argc, argv);
  OutlineTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "OutlineTest.moc"
