// The about command in an installation whose resources lack Credits.rtf. This program is
// built into a resources layout of its own (bin/ beside share/obrelle/), so the command
// runs with nothing stood in: the real main bundle, the real plug-in.
#include <QApplication>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <QTextEdit>

#include "app/AboutCommand.h"
#include "foundation/Exception.h"

namespace {

QWidget* visibleTopLevel(const QString& name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == name && widget->isVisible()) return widget;
  }
  return nullptr;
}

}  // namespace

class AboutWithoutCreditsTest : public QObject {
  Q_OBJECT

 private slots:
  void firstCommandRaisesLaterOnesShowThePartlyFilledPanel();
};

void AboutWithoutCreditsTest::firstCommandRaisesLaterOnesShowThePartlyFilledPanel() {
  QWidget window;
  try {
    obrelle::orderFrontAboutPanel(&window);
    QFAIL("no exception");
  } catch (const obrelle::PlatformException& e) {
    QCOMPARE(QString::fromStdString(e.reason()), u"Couldn't find Credits.rtf!"_qs);
  }
  QCOMPARE(visibleTopLevel("aboutPanel"), nullptr);
  QCOMPARE(visibleTopLevel("standardAboutPanel"), nullptr);

  for (int command = 0; command < 2; ++command) {
    obrelle::orderFrontAboutPanel(&window);
    QWidget* panel = visibleTopLevel("aboutPanel");
    QVERIFY(panel);
    QCOMPARE(panel->findChild<QQuickWidget*>("aboutQCView")->rootObject()->property("version").toString(),
             u"v" OBRELLE_VERSION ""_qs);
    QCOMPARE(panel->findChild<QTextEdit*>("aboutCreditsTextView")->toPlainText(), u"Credits"_qs);
    QCOMPARE(panel->findChild<QLabel*>("aboutCopyrightTextField")->text(), QString());
  }
}

QTEST_MAIN(AboutWithoutCreditsTest)
#include "AboutWithoutCreditsTest.moc"
