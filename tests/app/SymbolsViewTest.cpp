// The Symbols view: a real file's imports grouped by library with the missing ones marked, its
// exports with C++ names as declarations, one library's imports alone, and the filter.
#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeView>

#include <filesystem>

#include "analysis/ProgramInspection.h"
#include "analysis/WalkResultDictionary.h"
#include "app/SymbolsModel.h"
#include "app/SymbolsView.h"
#include "support/MachOFixtures.h"

using namespace obrelle;
namespace fs = std::filesystem;
using obrelle::testing::buildFixture;
using obrelle::testing::FixtureKind;
using obrelle::testing::FixtureRecipe;

namespace {

fs::path fixture(const std::string& name, FixtureKind kind, const std::string& source,
                 const std::vector<fs::path>& libraries = {}) {
  FixtureRecipe recipe;
  recipe.name = name;
  recipe.kind = kind;
  recipe.source = source;
  recipe.target = obrelle::testing::kArm64;
  recipe.linkerDirectory = obrelle::testing::lld19Directory();
  recipe.extraArgs = {"-Wl,-fixup_chains"};
  recipe.libraries = libraries;
  recipe.libraries.push_back(obrelle::testing::stubLibSystem(recipe.target));
  if (kind == FixtureKind::Dylib) recipe.installName = "@loader_path/" + name;
  return buildFixture(recipe);
}

// The texts of the rows under parent, column 0.
QStringList rowTexts(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
  QStringList texts;
  for (int row = 0; row < model.rowCount(parent); ++row) texts << model.index(row, 0, parent).data().toString();
  return texts;
}

}  // namespace

class SymbolsViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const fs::path folder = obrelle::testing::scratchDirectory("SymbolsViewTest");
    const std::string both =
        "int foo_a(void) { return 1; }\nint foo_b(void) { return 2; }\nint foo_w(void) { return 4; }\n";
    const fs::path linked = fixture("libfoo.dylib", FixtureKind::Dylib, both);
    const fs::path shipped = fixture(
        "libfoo.dylib", FixtureKind::Dylib,
        "int foo_a(void) { return 1; }\nint bar(void) __asm__(\"__ZN3foo3barEv\");\nint bar(void) { return 3; }\n");
    app_ = folder / "app";
    fs::copy_file(fixture("app", FixtureKind::Executable,
                          "int foo_a(void);\nint foo_b(void);\nextern int foo_w(void) __attribute__((weak_import));\n"
                          "int main(void) { return foo_a() + foo_b() + (foo_w ? foo_w() : 0); }\n",
                          {linked}),
                  app_, fs::copy_options::overwrite_existing);
    library_ = folder / "libfoo.dylib";
    fs::copy_file(shipped, library_, fs::copy_options::overwrite_existing);
    result_ = ShownWalk(inspectProgram({app_.string()}));
  }

  void importsAreGroupedByLibraryAndTheMissingOnesMarked() {
    SymbolsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.showFile(app_.string(), result_.file(app_.string()), result_);
    QCOMPARE(rowTexts(model),
             QStringList({"imports from libfoo.dylib (3)", "exports (2)"}));  // chained fixups need no stub binder
    const QModelIndex foo = model.index(0, 0);
    QCOMPARE(rowTexts(model, foo), QStringList({"_foo_a", "_foo_b", "_foo_w"}));
    QCOMPARE(model.severityOf(model.index(0, 0, foo)), Severity::None);
    QCOMPARE(model.severityOf(model.index(1, 0, foo)), Severity::Error);
    QCOMPARE(model.severityOf(model.index(2, 0, foo)), Severity::Comment);
    QCOMPARE(model.severityOf(foo), Severity::Error);  // the group shows its worst
    QVERIFY(!model.index(1, 0, foo).data(Qt::DecorationRole).isNull());
    QCOMPARE(model.index(2, 1, foo).data().toString(), QStringLiteral("weak"));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("@loader_path/libfoo.dylib"));
  }

  // In a universal file an import may be missing in one slice only: the row names it.
  void anImportMissingInSomeSlicesNamesThem() {
    WalkedFile file = *result_.file(app_.string());
    auto record = std::make_shared<FileRecord>(*file.record);
    record->architectures = std::vector<std::string>{"x86_64", "arm64"};
    file.record = record;
    QVERIFY(!file.missingSymbols.empty());
    for (SymbolItem& item : file.missingSymbols) item.architecture = "arm64";
    SymbolsModel model;
    model.showFile(app_.string(), &file, result_);
    const QModelIndex foo = model.index(0, 0);
    QCOMPARE(model.index(1, 0, foo).data().toString(), QStringLiteral("_foo_b"));
    QCOMPARE(model.index(1, 1, foo).data().toString(), QStringLiteral("missing in arm64"));
    QCOMPARE(model.index(0, 1, foo).data().toString(), QString());
  }

  void exportsShowCxxNamesAsDeclarationsWithTheRawNameInTheTooltip() {
    SymbolsModel model;
    model.showFile(library_.string(), result_.file(library_.string()), result_);
    const QModelIndex exports = model.index(model.rowCount() - 1, 0);
    QCOMPARE(rowTexts(model, exports), QStringList({"foo::bar()", "_foo_a"}));
    QCOMPARE(model.index(0, 0, exports).data(Qt::ToolTipRole).toString(), QStringLiteral("__ZN3foo3barEv"));
    QVERIFY(model.index(1, 0, exports).data(Qt::ToolTipRole).isNull());
    QCOMPARE(model.rawNameOf(model.index(0, 0, exports)), std::string("__ZN3foo3barEv"));
  }

  void aLibraryRowShowsWhatItsLoaderImportsFromIt() {
    SymbolsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.showImportsFrom(app_.string(), "@loader_path/libfoo.dylib", result_.file(app_.string()), result_);
    QCOMPARE(rowTexts(model), QStringList({"imports from libfoo.dylib (3)"}));
    // With the library found, what it exports too.
    model.showImportsFrom(app_.string(), "@loader_path/libfoo.dylib", result_.file(app_.string()), result_,
                          library_.string());
    QCOMPARE(rowTexts(model), QStringList({"imports from libfoo.dylib (3)", "exports of libfoo.dylib (2)"}));
    QCOMPARE(rowTexts(model, model.index(1, 0)), QStringList({"foo::bar()", "_foo_a"}));
  }

  void theFilterKeepsMatchingSymbolsAndTheirGroups() {
    SymbolsView view;
    view.showFile(app_.string(), result_.file(app_.string()), result_);
    QTest::keyClicks(view.filterField(), "FOO_B");
    QCOMPARE(rowTexts(*view.filter()), QStringList({"imports from libfoo.dylib (3)"}));
    QCOMPARE(rowTexts(*view.filter(), view.filter()->index(0, 0)), QStringList({"_foo_b"}));
    QVERIFY(view.tree()->isExpanded(view.filter()->index(0, 0)));
  }

  // A C++ name is found by its declaration and by its raw name, as the loader's message gives it.
  void theFilterMatchesCxxNamesEitherWay() {
    SymbolsView view;
    view.showFile(library_.string(), result_.file(library_.string()), result_);
    for (const char* text : {"__ZN3foo3barEv", "foo::bar"}) {
      view.filterField()->setText(text);
      const QModelIndex exports = view.filter()->index(view.filter()->rowCount() - 1, 0);
      QCOMPARE(rowTexts(*view.filter(), exports), QStringList({"foo::bar()"}));
    }
    view.filterField()->setText("__ZN3foo3barEvX");
    QCOMPARE(view.filter()->rowCount(), 0);
  }

  void aFileWhoseSymbolsCannotBeReadSaysWhy() {
    SymbolsModel model;
    model.showFile("/no/such/file", nullptr, result_);
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.index(0, 0).data().toString().startsWith(QStringLiteral("symbols not read: ")));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
  }

 private:
  fs::path app_;
  fs::path library_;
  ShownWalk result_;
};

QTEST_MAIN(SymbolsViewTest)
#include "SymbolsViewTest.moc"
