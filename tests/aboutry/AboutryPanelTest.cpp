// The panel on its own, with main bundles made for each test.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "aboutry/Aboutry.h"
#include "foundation/Exception.h"

using obrelle::Aboutry;
using obrelle::Bundle;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray infoPlist(const QByteArray& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

const QByteArray kVersionAndCopyright =
    "<key>CFBundleVersion</key><string>2.5.1</string>"
    "<key>NSHumanReadableCopyright</key><string>Copyright 2026 the makers</string>";

}  // namespace

class AboutryPanelTest : public QObject {
  Q_OBJECT

 private:
  // A main bundle in a fresh folder: the given information, the real composition and, when
  // credits is not null, Credits.rtf; and the bundle of the panel's code holding the real
  // window description.
  struct Fixture {
    QTemporaryDir root;
    std::optional<Bundle> main;
    std::optional<Bundle> code;
  };
  std::unique_ptr<Fixture> makeFixture(const QByteArray& info, const QByteArray& credits, bool composition = true) {
    auto fixture = std::make_unique<Fixture>();
    const QString main = fixture->root.filePath("share/obrelle");
    const QString code = fixture->root.filePath("share/obrelle/Aboutry.bundle");
    writeFile(main + "/Info.plist", infoPlist(info));
    if (!credits.isNull()) writeFile(main + "/Credits.rtf", credits);
    if (composition) QFile::copy(ABOUTRY_COMPOSITION, main + "/_Aboutry.qml");
    QDir().mkpath(code + "/Contents/Resources");
    QFile::copy(ABOUTRY_WINDOW_DESCRIPTION, code + "/Contents/Resources/Aboutry.ui");
    fixture->main = Bundle::bundleWithPath(main.toStdString());
    fixture->code = Bundle::bundleWithPath(code.toStdString());
    return fixture;
  }

  static QString versionInput(const Aboutry& panel) {
    return panel.aboutQCView->rootObject()->property("version").toString();
  }

 private slots:
  void fillsTheFourOutlets();
  void withoutVersionOrCopyright();
  void creditsMissingStopsAfterTheVersion();
  void compositionMissing();
  void creditsThatAreNotRtfShowAsPlainText();
  void windowDescriptionMissing();
  void windowDescriptionFromTheMainBundle();
  void centresTheWindowEachTime();
  void centresOverTheWindowItWasAskedFrom();
  void theRealCreditsFitAndEscapeCloses();
};

void AboutryPanelTest::fillsTheFourOutlets() {
  const auto f = makeFixture(kVersionAndCopyright, R"({\rtf1 \b Thanks\b0  to all})");
  Aboutry panel("Aboutry", f->code, *f->main);
  QVERIFY(panel.window());
  QCOMPARE(panel.aboutCreditsTextView->toPlainText(), u"Credits"_qs);  // from the description
  panel.loadNib();

  QVERIFY(panel.aboutPanel);
  QCOMPARE(panel.aboutPanel.data(), panel.window());
  QCOMPARE(panel.aboutQCView->status(), QQuickWidget::Ready);
  QCOMPARE(panel.aboutQCView->source(), QUrl::fromLocalFile(f->root.filePath("share/obrelle/_Aboutry.qml")));
  QCOMPARE(versionInput(panel), u"v2.5.1"_qs);
  // Replaced whole, not added to.
  QCOMPARE(panel.aboutCreditsTextView->toPlainText(), u"Thanks to all"_qs);
  QTextCursor bold(panel.aboutCreditsTextView->document());
  bold.setPosition(1);
  QCOMPARE(bold.charFormat().fontWeight(), int(QFont::Bold));
  QCOMPARE(panel.aboutCopyrightTextField->text(), u"Copyright 2026 the makers"_qs);
}

void AboutryPanelTest::withoutVersionOrCopyright() {
  const auto f = makeFixture("<key>CFBundleVersion</key><integer>3</integer>", R"({\rtf1 x})");
  Aboutry panel("Aboutry", f->code, *f->main);
  panel.loadNib();
  QCOMPARE(versionInput(panel), QString());  // no bare "v"
  QCOMPARE(panel.aboutCopyrightTextField->text(), QString());
}

void AboutryPanelTest::creditsMissingStopsAfterTheVersion() {
  const auto f = makeFixture(kVersionAndCopyright, QByteArray());
  Aboutry panel("Aboutry", f->code, *f->main);
  try {
    panel.loadNib();
    QFAIL("no exception");
  } catch (const obrelle::PlatformException& e) {
    QCOMPARE(e.name(), std::string("NSInternalInconsistencyException"));
    QCOMPARE(e.reason(), std::string("Couldn't find Credits.rtf!"));
  }
  QCOMPARE(versionInput(panel), u"v2.5.1"_qs);
  QCOMPARE(panel.aboutCreditsTextView->toPlainText(), u"Credits"_qs);
  QCOMPARE(panel.aboutCopyrightTextField->text(), QString());
}

void AboutryPanelTest::compositionMissing() {
  const auto f = makeFixture(kVersionAndCopyright, R"({\rtf1 x})", false);
  Aboutry panel("Aboutry", f->code, *f->main);
  panel.loadNib();
  QVERIFY(panel.aboutQCView->source().isEmpty());
  QCOMPARE(panel.aboutQCView->rootObject(), nullptr);
  QCOMPARE(panel.aboutCreditsTextView->toPlainText(), u"x"_qs);
  QCOMPARE(panel.aboutCopyrightTextField->text(), u"Copyright 2026 the makers"_qs);
}

void AboutryPanelTest::creditsThatAreNotRtfShowAsPlainText() {
  const auto f = makeFixture(kVersionAndCopyright, "Thanks to {everyone");
  Aboutry panel("Aboutry", f->code, *f->main);
  panel.loadNib();
  QCOMPARE(panel.aboutCreditsTextView->toPlainText(), u"Thanks to {everyone"_qs);
}

void AboutryPanelTest::windowDescriptionMissing() {
  const auto f = makeFixture(kVersionAndCopyright, R"({\rtf1 x})");
  Aboutry panel("NoSuchWindow", f->code, *f->main);
  panel.loadNib();  // fills nothing, and raises nothing
  QCOMPARE(panel.window(), nullptr);
  QVERIFY(!panel.aboutQCView && !panel.aboutCreditsTextView && !panel.aboutCopyrightTextField);
  try {
    panel.makeKeyAndOrderFront(nullptr);
    QFAIL("no exception");
  } catch (const obrelle::AssertionFailure& e) {
    QCOMPARE(e.reason(), std::string("Invalid parameter not satisfying: window != nullptr && window->isWindow()"));
  }
}

void AboutryPanelTest::windowDescriptionFromTheMainBundle() {
  const auto f = makeFixture(kVersionAndCopyright, R"({\rtf1 x})");
  QVERIFY(QFile::copy(ABOUTRY_WINDOW_DESCRIPTION, f->root.filePath("share/obrelle/Aboutry.ui")));
  Aboutry panel("Aboutry", std::nullopt, *f->main);
  QVERIFY(panel.window());
  QVERIFY(panel.aboutCreditsTextView);
}

void AboutryPanelTest::centresTheWindowEachTime() {
  const auto f = makeFixture(kVersionAndCopyright, R"({\rtf1 x})");
  Aboutry panel("Aboutry", f->code, *f->main);
  panel.loadNib();
  QWidget* window = panel.window();
  const QPoint centre = window->screen()->availableGeometry().center();

  panel.makeKeyAndOrderFront(nullptr);
  QVERIFY(window->isVisible());
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QCOMPARE(window->geometry().center(), centre);

  window->move(0, 0);  // the user moves it away
  panel.makeKeyAndOrderFront(nullptr);
  QCOMPARE(window->geometry().center(), centre);
  QCOMPARE(panel.window(), window);
}

// Asked from a window, the panel stands over it, wherever it is on the screen.
void AboutryPanelTest::centresOverTheWindowItWasAskedFrom() {
  const auto f = makeFixture(kVersionAndCopyright, R"({\rtf1 x})");
  Aboutry panel("Aboutry", f->code, *f->main);
  panel.loadNib();
  QWidget main;
  main.setGeometry(40, 60, 900, 700);
  main.show();
  QVERIFY(QTest::qWaitForWindowActive(&main));
  QVERIFY(main.geometry().center() != main.screen()->availableGeometry().center());

  panel.makeKeyAndOrderFront(&main);
  QCOMPARE(panel.window()->geometry().center(), main.geometry().center());
  panel.window()->close();
}

// At its default size the panel shows the credits the application ships whole, without a
// scroll bar, and Escape closes it as it closes a dialog.
void AboutryPanelTest::theRealCreditsFitAndEscapeCloses() {
  QFile credits(ABOUTRY_CREDITS);
  QVERIFY(credits.open(QIODevice::ReadOnly));
  const auto f = makeFixture(kVersionAndCopyright, credits.readAll());
  Aboutry panel("Aboutry", f->code, *f->main);
  panel.loadNib();
  panel.makeKeyAndOrderFront(nullptr);
  QWidget* window = panel.window();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QVERIFY(panel.aboutCreditsTextView->toPlainText().contains("Tested with"));
  QCOMPARE(panel.aboutCreditsTextView->verticalScrollBar()->maximum(), 0);
  QVERIFY(!panel.aboutCreditsTextView->verticalScrollBar()->isVisible());

  QTest::keyClick(window, Qt::Key_Escape);
  QVERIFY(!window->isVisible());
  panel.makeKeyAndOrderFront(nullptr);
  QVERIFY(window->isVisible());
}

QTEST_MAIN(AboutryPanelTest)
#include "AboutryPanelTest.moc"
