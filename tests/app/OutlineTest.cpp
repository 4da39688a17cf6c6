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

#include "app/AppTestSupport.h"
#include "app/ObrelleApplication.h"
#include "app/PathDelegate.h"
#include "app/PathElision.h"
#include "app/PermissionsDelegate.h"
#include "app/ResultCell.h"
#include "app/ResultsModel.h"
#include "app/Severity.h"
#include "foundation/Exception.h"

using namespace obrelle;
using namespace obrelle::apptest;

Q_DECLARE_METATYPE(obrelle::InfoDictionaryRef)

namespace {

const QColor kRed = QColor::fromRgbF(1.0f, 0.0f, 0.0f);
const QColor kOrange = QColor::fromRgbF(1.0f, 0.5f, 0.0f);
const QColor kDarkGrey = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
const QColor kBlack = QColor::fromRgbF(0.0f, 0.0f, 0.0f);
const QColor kWhite = QColor(Qt::white);

InfoDictionaryRef header() { return dictionary({{"cputype", "16777223"}, {"filetype", "2"}}); }
InfoDictionaryRef attributes() { return dictionary({{"NSFilePosixPermissions", InfoValue::unsignedInteger(0755)}}); }

// A master of one record that holds item, either as the record itself or as its only
// library entry (under a record with an error of its own, which must not rub off).
InfoDictionaryRef masterHolding(const InfoDictionaryRef& item, bool asLibrary) {
  if (!asLibrary) return dictionary({{"/k/item", item}});
  const auto record =
      dictionary({{"path", "/k/holder"}, {"error", "the holder's own error"}, {"libraries", array({item})}});
  return dictionary({{"/k/holder", record}});
}

QModelIndex itemIndex(const QAbstractItemModel& model, bool asLibrary, int column = 0) {
  const QModelIndex file = model.index(0, column);
  return asLibrary ? model.index(0, column, model.index(0, 0)) : file;
}

QVariant brushColour(const QVariant& brush) {
  return brush.isValid() ? QVariant(brush.value<QBrush>().color()) : QVariant();
}

}  // namespace

class OutlineTest : public QObject {
  Q_OBJECT

 private slots:
  void childrenAndExpandability() {
    const auto helperEntry = dictionary({{"path", "@executable_path/../Frameworks/libhelper.dylib"}});
    const auto systemEntry = dictionary({{"path", "/usr/lib/libSystem.B.dylib"}});
    const auto app =
        dictionary({{"path", "/x/Demo"}, {"header", header()}, {"libraries", array({helperEntry, systemEntry})}});
    const auto helper = dictionary({{"path", "/x/libhelper.dylib"}, {"libraries", InfoArray::make()}});
    const auto unreadable = dictionary({{"path", "/x/notes.txt"}, {"error", "is not a mach-o file"}});
    MainWindow window;
    window.setResult(dictionary({{"/x/libhelper.dylib", helper}, {"/x/notes.txt", unreadable}, {"/x/Demo", app}}));

    const ResultsModel& results = window.results()->outline();
    auto file = [&](int row) { return results.index(row, 0); };
    QCOMPARE(results.rowCount(), 3);
    QCOMPARE(ResultsModel::recordOf(file(0)), app.get());
    QCOMPARE(ResultsModel::recordOf(file(1)), helper.get());
    QCOMPARE(ResultsModel::recordOf(file(2)), unreadable.get());
    QCOMPARE(results.rowCount(file(0)), 2);
    // The very entry, not a copy.
    QCOMPARE(ResultsModel::recordOf(results.index(1, 0, file(0))), systemEntry.get());
    QVERIFY(results.hasChildren(file(0)));
    QVERIFY2(!results.hasChildren(file(1)), "an empty list opens to nothing");
    QVERIFY(!results.hasChildren(file(2)));
    QVERIFY(!results.hasChildren(results.index(0, 0, file(0))));

    // The model's items are the records themselves.
    const QAbstractItemModel& model = *window.results()->outlineView()->model();
    const QModelIndex appRow = model.index(0, 0);
    QCOMPARE(ResultsModel::recordOf(appRow), app.get());
    QCOMPARE(ResultsModel::recordOf(model.index(0, 3, appRow)), helperEntry.get());
    QCOMPARE(model.parent(model.index(1, 2, appRow)), appRow);
    QVERIFY(model.hasChildren(appRow));
    QVERIFY(!model.hasChildren(model.index(1, 0)));
    QVERIFY(!model.hasChildren(model.index(0, 0, appRow)));

    window.setResult(nullptr);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(window.results()->filter().shownFileKeys().empty());
  }

  // The rows have one height, the first row's; a first row without an icon must not make
  // them too low for the icons of the rows after it. A small font makes the text's own
  // height less than the icon's, as it is on many desktops.
  void rowsFitTheSeverityIconsWhateverTheFirstRowHolds() {
    const auto clean = dictionary({{"path", "/a/clean"}});
    const auto faulty = dictionary({{"path", "/b/faulty"}, {"error", "an error"}});
    // The height of each row of a fresh window that shows result.
    auto rowHeights = [](const InfoDictionaryRef& result) {
      MainWindow window;
      QTreeView* outline = window.results()->outlineView();
      QFont small = outline->font();
      small.setPixelSize(9);
      outline->setFont(small);
      window.window()->show();
      if (!QTest::qWaitForWindowExposed(window.window())) return QList<int>();
      window.setResult(result);
      QList<int> heights;
      for (int row = 0; row < outline->model()->rowCount(); ++row)
        heights << outline->visualRect(outline->model()->index(row, 0)).height();
      return heights;
    };
    const QList<int> iconFirst = rowHeights(dictionary({{"/b/faulty", faulty}}));
    QCOMPARE(iconFirst.size(), 1);
    QVERIFY2(iconFirst[0] >= kSeverityIconSize, qPrintable(QString::number(iconFirst[0])));
    // The first row has no icon, the second has.
    QCOMPARE(rowHeights(dictionary({{"/a/clean", clean}, {"/b/faulty", faulty}})),
             (QList<int>{iconFirst[0], iconFirst[0]}));
    MainWindow window;
    QCOMPARE(window.results()->outlineView()->iconSize(), QSize(kSeverityIconSize, kSeverityIconSize));
  }

  // A system library that nothing checked stands apart from the findings: in italics and
  // without an icon; any other comment beside it is a finding as before.
  void aSystemLibraryNotCheckedIsShownApartFromTheFindings() {
    const struct {
      const char* name;
      InfoDictionaryRef record;
      bool apart;
    } cases[] = {
        {"not checked",
         dictionary({{"path", "/usr/lib/libmissing.dylib"},
                     {"comment", "system library, not on this machine: not checked"},
                     {"commentCodes", "system-not-checked"}}),
         true},
        {"another comment",
         dictionary({{"path", "/x/a"}, {"comment", "no code signature"}, {"commentCodes", "unsigned"}}), false},
        {"both",
         dictionary({{"path", "/x/b"},
                     {"comment", array({"x", "y"})},
                     {"commentCodes", array({"system-not-checked", "unsigned"})}}),
         false},
        {"no finding", dictionary({{"path", "/x/c"}}), false},
    };
    for (const auto& c : cases) {
      ResultsModel model({"path"}, {"Path"});
      model.setResult(dictionary({{"/k", c.record}}));
      const QModelIndex row = model.index(0, 0);
      QCOMPARE(model.data(row, Qt::FontRole).value<QFont>().italic(), c.apart);
      QCOMPARE(model.data(row, Qt::DecorationRole).isNull(), c.apart || std::string(c.name) == "no finding");
    }
  }

  void fileRowsStandInTheOrderOfTheirNames() {
    MainWindow window;
    auto master = InfoDictionary::make();
    for (const char* path : {"/usr/lib/libobjc.A.dylib", "/S/Foundation.framework/Versions/C/Foundation",
                             "/usr/lib/libSystem.B.dylib", "/S/AppKit.framework/Versions/C/AppKit"})
      master->setObject(dictionary({{"path", path}}), path);
    window.setResult(master);
    QStringList names;
    for (const std::string& key : window.results()->filter().shownFileKeys())
      names << QString::fromStdString(key).section('/', -1);
    QCOMPARE(names, (QStringList{"AppKit", "Foundation", "libSystem.B.dylib", "libobjc.A.dylib"}));
  }

  // A path too long for its column keeps its file name whole and loses the middle of its
  // folders; one that fits, or has no folder, stays as it is.
  void pathsAreCutInTheirFolderPartOnly_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("widthOf");  // the column is as wide as this text
    QTest::addColumn<QString>("shown");    // "*" for "cut in the folder part"
    const QString path = "/Users/someone/Projects/build/lib/libfoo.dylib";
    QTest::newRow("fits") << path << path << path;
    QTest::newRow("folder cut in the middle") << path << "/Users/so\u2026d/lib/libfoo.dylib"
                                              << "*";
    QTest::newRow("room for the name only") << path << "libfoo.dylib"
                                            << "libfoo.dylib";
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
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(widthOf);
    const QString cut = elidedPath(path, metrics, width);
    if (shown != "*") {
      QCOMPARE(cut, shown);
      return;
    }
    QVERIFY2(cut.startsWith("/Users/") && cut.endsWith("/libfoo.dylib") && cut.contains(QChar(0x2026)),
             qPrintable(cut));
    QVERIFY(metrics.horizontalAdvance(cut) <= width);
  }

  // Both views cut their paths so: the outline's narrow path column shows the name whole.
  void theViewsCutPathsInTheirFolderPart() {
    const std::string path = "/Users/someone/Projects/build/lib/libfoo.dylib";
    MainWindow window;
    window.window()->resize(300, 400);
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    window.setResult(dictionary({{path.c_str(), dictionary({{"path", path}})}}), {path});
    for (QTreeView* view : {window.results()->outlineView(), window.results()->treeView()}) {
      auto* delegate = qobject_cast<PathDelegate*>(view->itemDelegateForColumn(0));
      QVERIFY(delegate != nullptr);
      view->setColumnWidth(0, 160);
      QStyleOptionViewItem option;
      option.initFrom(view);
      option.widget = view;
      option.rect = view->visualRect(view->model()->index(0, 0));
      option.rect.setWidth(140);
      option.decorationSize = view->iconSize();
      const QString shown = delegate->shownText(option, view->model()->index(0, 0));
      QVERIFY2(shown.endsWith("/libfoo.dylib") && shown.contains(QChar(0x2026)), qPrintable(shown));
    }
  }

  void aNonRecordInTheMasterIsAProgrammingError() {
    MainWindow window;
    try {
      window.setResult(dictionary({{"/x/a", "not a record"}}));
      QFAIL("no assertion failure");
    } catch (const AssertionFailure& failure) {
      QVERIFY(failure.reason().starts_with("Invalid parameter not satisfying: "));
    }
    window.setResult(nullptr);
    QCOMPARE(window.results()->outlineView()->model()->rowCount(), 0);
  }

  void cellAppearance_data() {
    QTest::addColumn<InfoDictionaryRef>("item");
    QTest::addColumn<bool>("asLibrary");
    QTest::addColumn<QVariant>("background");  // a colour, or nothing
    QTest::addColumn<QColor>("text");

    const QVariant none;
    for (const bool asLibrary : {false, true}) {
      const char* level = asLibrary ? "library row" : "file row";
      auto row = [&](const char* what) -> QTestData& { return QTest::addRow("%s, %s", level, what); };
      row("error") << dictionary({{"path", "p"}, {"error", "e"}}) << asLibrary << QVariant(kRed) << kWhite;
      row("error and warning") << dictionary({{"path", "p"}, {"error", "e"}, {"warning", "w"}}) << asLibrary
                               << QVariant(kRed) << kWhite;
      row("two warnings") << dictionary({{"path", "p"}, {"warning", array({"w1", "w2"})}}) << asLibrary
                          << QVariant(kOrange) << kBlack;
      row("warning and comment") << dictionary({{"path", "p"}, {"warning", "w"}, {"comment", "c"}}) << asLibrary
                                 << QVariant(kOrange) << kBlack;
      row("comment") << dictionary({{"path", "p"}, {"comment", "c"}}) << asLibrary << none << kDarkGrey;
      row("two comments") << dictionary({{"path", "p"}, {"comment", array({"c1", "c2"})}}) << asLibrary << none
                          << kDarkGrey;
      row("no findings") << dictionary({{"path", "p"}}) << asLibrary << none << kBlack;
    }
  }
  void cellAppearance() {
    QFETCH(InfoDictionaryRef, item);
    QFETCH(bool, asLibrary);
    QFETCH(QVariant, background);
    QFETCH(QColor, text);

    MainWindow window;
    window.setResult(masterHolding(item, asLibrary));
    const QAbstractItemModel& model = *window.results()->outlineView()->model();
    for (int column = 0; column < model.columnCount(); ++column) {  // all cells of a row look alike
      const QModelIndex index = itemIndex(model, asLibrary, column);
      QCOMPARE(ResultsModel::recordOf(index), item.get());
      QCOMPARE(brushColour(model.data(index, Qt::BackgroundRole)), background);
      QCOMPARE(model.data(index, Qt::ForegroundRole).value<QBrush>().color(), text);
    }
    const CellLook cell = cellLook(*item);
    QCOMPARE(cell.controlSize, CellLook::ControlSize::Small);
    QCOMPARE(cell.drawsBackground, background.isValid());
  }

  void toolTips_data() {
    QTest::addColumn<InfoDictionaryRef>("item");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("tip");  // the text; "<header>" or "<attributes>" for that dictionary's text form

    const auto file = [](std::initializer_list<std::pair<const char*, InfoValue>> findings) {
      auto record = dictionary({{"path", "/x/Demo"}, {"header", header()}, {"attributes", attributes()}});
      for (const auto& [key, value] : findings) record->setObject(value, key);
      return record;
    };
    const auto library = [](std::initializer_list<std::pair<const char*, InfoValue>> findings) {
      auto entry = dictionary({{"path", "/usr/lib/libz.1.dylib"}, {"version", "1.2.11"}});
      for (const auto& [key, value] : findings) entry->setObject(value, key);
      return entry;
    };
    const QVariant none;
    const QString permissions = "attributes.NSFilePosixPermissions";

    QTest::newRow("file row, path column: the header") << file({{"error", "e"}}) << "path" << QVariant("<header>");
    QTest::newRow("file row, permissions column: the attributes")
        << file({{"error", "e"}}) << permissions << QVariant("<attributes>");
    QTest::newRow("file row, other column: the error only")
        << file({{"error", "e"}, {"warning", "w"}}) << "version" << QVariant("e");
    QTest::newRow("file row, the CPU type column: its number, then the findings")
        << file({{"warning", "w"}}) << "header.cputype" << QVariant("CPU type 16777223\nw");
    QTest::newRow("file row, the file type column: its number")
        << file({}) << "header.filetype" << QVariant("file type 2");
    QTest::newRow("file row, \"Path\" is not \"path\"") << file({{"warning", "w"}}) << "Path" << QVariant("w");
    QTest::newRow("file row, any identifier ending in path") << file({}) << "installpath" << QVariant("<header>");
    QTest::newRow("two warnings, one per line, in order")
        << file({{"warning", array({"second added first", "then this"})}}) << "version"
        << QVariant("second added first\nthen this");
    QTest::newRow("three errors") << file({{"error", array({"a", "b", "c"})}}) << "cmd" << QVariant("a\nb\nc");
    QTest::newRow("a finding's text is not quoted")
        << file({{"comment", "libz.1.dylib version:1.2.11 actual:\"1.3\""}}) << "version"
        << QVariant("libz.1.dylib version:1.2.11 actual:\"1.3\"");
    QTest::newRow("names in findings: stray bytes and controls escaped, one line each")
        << file({{"error", array({"file not at it's intended place /caf\xe9/lib\x1b[2J", "b"})}}) << "version"
        << QVariant("file not at it's intended place /caf\\xE9/lib\\x1B[2J\nb");
    QTest::newRow("file row without findings") << file({}) << "version" << none;
    QTest::newRow("unreadable file, path column: its error")
        << dictionary({{"path", "/x/notes.txt"}, {"error", "is not a mach-o file"}}) << "path"
        << QVariant("is not a mach-o file");
    QTest::newRow("library row, path column: its findings")
        << library({{"comment", "actual version:1.3"}}) << "path" << QVariant("actual version:1.3");
    QTest::newRow("library row, permissions column: its findings")
        << library({{"warning", "compatibility mismatch 1.0.0"}}) << permissions
        << QVariant("compatibility mismatch 1.0.0");
    QTest::newRow("library row without findings, path column") << library({}) << "path" << none;
    QTest::newRow("library row: its findings, then how it was found and where")
        << library({{"comment", "actual version:1.3"},
                    {"foundBy", "@rpath @loader_path/../lib"},
                    {"resolvedPath", "/x/lib/libz.1.dylib"}})
        << "path" << QVariant("actual version:1.3\nfound by @rpath @loader_path/../lib at /x/lib/libz.1.dylib");
    QTest::newRow("library row found at its own name: how only")
        << library({{"foundBy", "path"}, {"resolvedPath", "/usr/lib/libz.1.dylib"}}) << "version"
        << QVariant("found by path");
    QTest::newRow("library row that nothing found: the paths tried, escaped")
        << library({{"error", "Is not at its intended place @rpath/libz.1.dylib"},
                    {"triedPaths", array({"/a/libz.1.dylib", "/caf\xe9/libz.1.dylib"})}})
        << "path"
        << QVariant("Is not at its intended place @rpath/libz.1.dylib\ntried: /a/libz.1.dylib, /caf\\xE9/libz.1.dylib");
  }
  void toolTips() {
    QFETCH(InfoDictionaryRef, item);
    QFETCH(QString, column);
    QFETCH(QVariant, tip);

    if (tip == QVariant("<header>")) tip = QString::fromStdString(header()->description());
    if (tip == QVariant("<attributes>"))
      tip = QString::fromStdString(dictionary({{"NSFilePosixPermissions", "rwxr-xr-x (0755)"}})->description());
    const auto answer = cellToolTip(column.toStdString(), *item);
    QCOMPARE(answer ? QVariant(QString::fromStdString(*answer)) : QVariant(), tip);
  }

  void cellValuesFollowTheColumnsKeyPaths() {
    const auto entry = dictionary({{"path", "/usr/lib/libz.1.dylib"}, {"cmd", "LC_LOAD_DYLIB"}});
    const auto record = dictionary({{"path", "/x/Demo"},
                                    {"header", header()},
                                    {"attributes", attributes()},
                                    {"isExecutable", true},
                                    {"libraries", array({entry})}});
    QCOMPARE(*cellValue("header.cputype", *record), InfoValue("16777223"));
    QCOMPARE(*cellValue("attributes.NSFilePosixPermissions", *record), InfoValue::unsignedInteger(0755));
    QVERIFY(!cellValue("attributes.NSFilePosixPermissions", *entry));
    QVERIFY(!cellValue("path.more", *record));
    QVERIFY(!cellValue("cmd", *record));

    MainWindow window;
    // Through the view: the permissions column shows nine letters, and nothing where a row
    // has no attributes.
    window.setResult(dictionary({{"/x/Demo", record}}));
    const auto& model = window.results()->outline();
    const int permissions = model.columnWithIdentifier("attributes.NSFilePosixPermissions");
    const auto* delegate =
        qobject_cast<PermissionsDelegate*>(window.results()->outlineView()->itemDelegateForColumn(permissions));
    QVERIFY(delegate);
    const QModelIndex fileCell = model.index(0, permissions);
    QCOMPARE(delegate->displayText(model.data(fileCell), QLocale()), "rwxr-xr-x");
    QVERIFY(!model.data(model.index(0, permissions, model.index(0, 0))).isValid());
    QCOMPARE(model.data(model.index(0, model.columnWithIdentifier("cmd"), model.index(0, 0))).toString(),
             "LC_LOAD_DYLIB");
    QCOMPARE(delegate->displayText(QVariant(QString("rwxr-xr-x")), QLocale()), "---------");
    QCOMPARE(delegate->displayText(QVariant::fromValue<qulonglong>(04644), QLocale()), "rw-r--r--");
  }

  void anInspectedBundle() {
    ReferenceTool tool;
    const auto bundle = demoApplication(QTest::currentTestFunction());
    MainWindow window;
    const auto data = dragData({fileUrl(bundle.string())});
    QVERIFY(dropOnto(window.fileList()->view()->viewport(), *data).dropAccepted);
    QVERIFY(waitForInspections(window));
    QCOMPARE(window.fileList()->model().paths(), std::vector<std::string>{bundle.string()});
    window.fileList()->view()->selectRow(0);
    QVERIFY(window.results()->outline().result());

    const auto& model = window.results()->outline();
    const std::string executable = (bundle / "Contents/MacOS/Demo").string();
    int demoRow = -1;
    for (int row = 0; row < model.rowCount(); ++row)
      if (window.results()->filter().shownFileKeys()[static_cast<std::size_t>(row)] == executable) demoRow = row;
    QVERIFY2(demoRow >= 0, window.results()->outline().result()->description().c_str());

    const QModelIndex demo = model.index(demoRow, 0);
    const InfoDictionary& record = *ResultsModel::recordOf(demo);
    const InfoArrayRef libraries = record.arrayForKey("libraries");
    QVERIFY(libraries && libraries->size() == 3);
    QVERIFY(model.hasChildren(demo));
    QCOMPARE(model.rowCount(demo), 3);
    QStringList children;
    for (int row = 0; row < 3; ++row) {
      const QModelIndex child = model.index(row, 0, demo);
      QCOMPARE(ResultsModel::recordOf(child), libraries->at(static_cast<std::size_t>(row)).dictionary().get());
      children << model.data(child).toString();
    }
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
    QAbstractItemModelTester results(&window.results()->outline(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester filter(window.results()->outlineView()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto entry = dictionary({{"path", "/usr/lib/libz.1.dylib"}, {"warning", "w"}});
    const auto record = dictionary({{"path", "/x/Demo"}, {"header", header()}, {"libraries", array({entry, entry})}});
    window.setResult(dictionary({{"/x/Demo", record},
                                 {"/x/gone", dictionary({{"path", "/x/gone"}, {"error", "e"}})},
                                 {"/x/empty", dictionary({{"path", "/x/empty"}, {"libraries", InfoArray::make()}})}}));
    window.results()->outlineView()->expandAll();
    window.results()->setFilter("libz", false);
    QCOMPARE(window.results()->outlineView()->model()->rowCount(), 1);
    window.results()->setFilter("", true);
    QCOMPARE(window.results()->outlineView()->model()->rowCount(), 2);
    window.results()->setFilter("", false);

    ReferenceTool tool;
    const auto bundle = demoApplication(QTest::currentTestFunction());
    window.inspections().addFiles({bundle.string()});
    QVERIFY(waitForInspections(window));
    window.fileList()->view()->selectRow(0);
    QVERIFY(window.results()->outlineView()->model()->rowCount() > 1);
    window.setResult(nullptr);
  }

  // Ctrl+C copies what has the focus: a field's selected text, else the selected row's path.
  void copyTakesTheFocusedTextOrTheSelectedRow() {
    MainWindow window;
    window.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    const auto entry = dictionary({{"path", "/usr/lib/libz.1.dylib"}});
    window.setResult(dictionary({{"/x/Demo", dictionary({{"path", "/x/Demo"}, {"libraries", array({entry})}})}}));
    QTreeView* outline = window.results()->outlineView();
    outline->setFocus();
    outline->setCurrentIndex(outline->model()->index(0, 0, outline->model()->index(0, 0)));
    QApplication::clipboard()->clear();
    QTest::keyClick(outline, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("/usr/lib/libz.1.dylib"));

    window.results()->searchField()->setFocus();
    window.results()->searchField()->setText("libz and more");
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
    QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(bundle.string() + "\n" + program));
  }
};

int main(int argc, char** argv) {
  ObrelleApplication app(argc, argv);
  OutlineTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "OutlineTest.moc"
