// The about command: its steps with stand-ins for the process, then with the real plug-in,
// the real main bundle of the build tree and the real standard panel.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <QTextEdit>

#include <map>
#include <stdexcept>

#include "app/AboutCommand.h"
#include "foundation/Bundle.h"
#include "foundation/ClassRegistry.h"
#include "foundation/Exception.h"
#include "plugin/AboutPanel.h"

using namespace obrelle;

namespace {

// ---- Stand-ins ----

struct FakePanel final : AboutPanel {
  int shown = 0;
  const void* lastSender = nullptr;
  bool raiseOnShow = false;
  void makeKeyAndOrderFront(const void* sender) override {
    // Raises before the fields below change, so a show that fails is not counted.
    OBRELLE_PARAMETER_ASSERT(!raiseOnShow);
    ++shown;
    lastSender = sender;
  }
};

struct FakePanelClass final : AboutPanelClass {
  // Both fields are mutable because sharedAboutry is const, yet makes the panel on its first call
  // and counts it. The class object owns the panel, so pointers to it end with the class object.
  mutable FakePanel* panel = nullptr;
  mutable int made = 0;
  bool raiseOnMake = false;
  AboutPanel* sharedAboutry() const override {
    // Comes before the panel is made, so a class that raises leaves panel null and made at 0.
    if (raiseOnMake) throw InternalInconsistency("Couldn't find Credits.rtf!");
    if (!panel) {
      panel = new FakePanel;
      ++made;
    }
    return panel;
  }
  ~FakePanelClass() override { delete panel; }
};

// A class object that can be registered under the panel's name but does not derive from
// AboutPanelClass.
struct NotAPanelClass final : ClassObject {};

// How a load ends: it returns true with or without the class registered, returns false, or raises
// an exception from inside or outside the platform's own hierarchy.
enum class Load { Registers, RegistersNothing, Fails, RaisesPlatformException, RaisesOther };

// The process as the command sees it, counting what it is asked.
struct FakeProcess {
  // The transparent comparison lets find take the string_view of the request without building a
  // string.
  std::map<std::string, const ClassObject*, std::less<>> classes;
  // Empty stands for a bundle that is not among the plug-ins.
  std::optional<std::string> bundlePath = "/app/lib/obrelle/Aboutry.bundle";
  Load load = Load::Registers;
  const ClassObject* loadedClass = nullptr;
  int bundleLookups = 0;
  int loads = 0;
  int standardPanels = 0;

  // The closures capture this, so the FakeProcess has to stay in place and outlive the environment
  // it hands out.
  AboutCommandEnvironment environment() {
    return {
        [this](std::string_view name) -> const ClassObject* {
          const auto found = classes.find(name);
          return found == classes.end() ? nullptr : found->second;
        },
        [this] {
          ++bundleLookups;
          return bundlePath;
        },
        [this](const std::string& path) {
          ++loads;
          // The path to load has to be the one the lookup returned. The call is counted first, so
          // even a refused path shows in loads.
          if (path != *bundlePath) throw std::logic_error("loaded another path");
          switch (load) {
            case Load::Registers:
              // Registration is a side effect of the load, as with a real plug-in: the command
              // learns of the class only by asking classNamed again.
              classes.emplace("Aboutry", loadedClass);
              return true;
            case Load::RegistersNothing:
              return true;
            case Load::Fails:
              return false;
            case Load::RaisesPlatformException:
              throw InternalInconsistency("cannot load");
            case Load::RaisesOther:
              throw std::runtime_error("cannot load");
          }
          return false;
        },
        [this](const void*) { ++standardPanels; },
    };
  }
};

// Only the address matters: it is passed as the sender and compared with what the panel received.
const char kSender = 0;

// A panel that exists but is hidden counts as absent, so null covers both cases.
QWidget* visibleTopLevel(const QString& name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == name && widget->isVisible()) return widget;
  }
  return nullptr;
}

}  // namespace

// Lets Load be the type of a test data column. The macro specializes a Qt template and so has to
// stand outside the namespaces.
Q_DECLARE_METATYPE(Load)

class AboutCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void firstCommandLoadsAndShowsSecondShowsTheSamePanel();
  void standardPanelEveryTimeTheBundleCannotBeHad_data();
  void standardPanelEveryTimeTheBundleCannotBeHad();
  void bundleWithoutTheClassShowsNothing();
  void classAlreadyPresentLooksForNoBundle();
  void exceptionsFromThePanelLeaveTheCommand();

  // The real thing. The plug-in, once loaded, stays for the rest of this process.
  void realBundleWithoutTheClassShowsNothing();
  void realStandardPanelFromTheApplicationsInformation();
  // Stays last because Qt Test runs the slots in the order of declaration:
  // realBundleWithoutTheClassShowsNothing expects the shared registry to have no Aboutry, and this
  // test puts one there.
  void realPlugInLoadsOnceAndShowsTheSamePanel();
};

void AboutCommandTest::firstCommandLoadsAndShowsSecondShowsTheSamePanel() {
  FakePanelClass panelClass;
  FakeProcess process;
  process.loadedClass = &panelClass;
  const AboutCommandEnvironment environment = process.environment();

  orderFrontAboutPanel(environment, &kSender);
  QCOMPARE(process.bundleLookups, 1);
  QCOMPARE(process.loads, 1);
  QCOMPARE(panelClass.made, 1);
  QCOMPARE(panelClass.panel->shown, 1);
  QCOMPARE(panelClass.panel->lastSender, &kSender);

  FakePanel* const first = panelClass.panel;
  // The class is registered by now, so the command goes straight to it: lookups and loads stay at
  // 1, while the same panel's count goes from 1 to 2.
  orderFrontAboutPanel(environment, &kSender);
  QCOMPARE(process.bundleLookups, 1);
  QCOMPARE(process.loads, 1);
  QCOMPARE(panelClass.made, 1);
  QCOMPARE(panelClass.panel, first);
  QCOMPARE(first->shown, 2);
  QCOMPARE(process.standardPanels, 0);
}

void AboutCommandTest::standardPanelEveryTimeTheBundleCannotBeHad_data() {
  QTest::addColumn<bool>("bundlePresent");
  QTest::addColumn<Load>("load");
  // The load value plays no part in this row, since without a path the loader is not called.
  QTest::newRow("no bundle among the plug-ins") << false << Load::Registers;
  QTest::newRow("the load fails") << true << Load::Fails;
  QTest::newRow("the load raises a platform exception") << true << Load::RaisesPlatformException;
  QTest::newRow("the load raises another exception") << true << Load::RaisesOther;
}

void AboutCommandTest::standardPanelEveryTimeTheBundleCannotBeHad() {
  QFETCH(bool, bundlePresent);
  QFETCH(Load, load);
  FakePanelClass panelClass;
  FakeProcess process;
  process.loadedClass = &panelClass;
  process.load = load;
  if (!bundlePresent) process.bundlePath.reset();
  const AboutCommandEnvironment environment = process.environment();

  // Repeating the command shows that a failure is not remembered. After the third one there are 3
  // lookups, 3 standard panels and 3 loads, or 0 loads when there is no bundle.
  for (int command = 1; command <= 3; ++command) {
    orderFrontAboutPanel(environment, &kSender);
    QCOMPARE(process.standardPanels, command);
    QCOMPARE(process.bundleLookups, command);
    QCOMPARE(process.loads, bundlePresent ? command : 0);
  }
  QCOMPARE(panelClass.made, 0);
}

void AboutCommandTest::bundleWithoutTheClassShowsNothing() {
  FakeProcess process;
  // A load that succeeds but brings no class ends quietly, with no fallback to the standard panel.
  // loadedClass may stay null because this outcome does not read it.
  process.load = Load::RegistersNothing;
  orderFrontAboutPanel(process.environment(), &kSender);
  QCOMPARE(process.loads, 1);
  QCOMPARE(process.standardPanels, 0);
}

void AboutCommandTest::classAlreadyPresentLooksForNoBundle() {
  FakePanelClass panelClass;
  FakeProcess process;
  process.classes.emplace("Aboutry", &panelClass);
  orderFrontAboutPanel(process.environment(), &kSender);
  QCOMPARE(process.bundleLookups, 0);
  QCOMPARE(process.loads, 0);
  QCOMPARE(panelClass.panel->shown, 1);
}

void AboutCommandTest::exceptionsFromThePanelLeaveTheCommand() {
  struct Case {
    const char* what;
    bool raiseOnMake;
    bool raiseOnShow;
    bool notAPanel;
  };
  // The three places where the command can raise once a class is registered: making the panel,
  // showing it, and finding that the class is no panel class.
  for (const Case& c : {Case{"making the panel", true, false, false}, Case{"showing it", false, true, false},
                        Case{"a class of the name that is no panel", false, false, true}}) {
    FakePanelClass panelClass;
    NotAPanelClass notAPanel;
    panelClass.raiseOnMake = c.raiseOnMake;
    if (c.raiseOnShow) {
      // raiseOnShow belongs to the panel, not to its class, so the panel has to exist before the
      // command runs.
      panelClass.sharedAboutry();
      panelClass.panel->raiseOnShow = true;
    }
    FakeProcess process;
    // The cast gives both arms of the conditional the same pointer type.
    process.loadedClass = c.notAPanel ? static_cast<const ClassObject*>(&notAPanel) : &panelClass;
    bool raised = false;
    try {
      orderFrontAboutPanel(process.environment(), &kSender);
    } catch (const PlatformException&) {
      raised = true;
    }
    QVERIFY2(raised, c.what);
    // Unlike a failed load, these failures must reach the caller and not be covered by the
    // standard panel.
    QVERIFY2(process.standardPanels == 0, c.what);
  }
}

void AboutCommandTest::realBundleWithoutTheClassShowsNothing() {
  QWidget window;
  AboutCommandEnvironment environment = AboutCommandEnvironment::standard(&window);
  environment.pathForAboutryBundle = [] { return std::optional<std::string>(NO_CLASS_BUNDLE); };
  int standardPanels = 0;
  environment.orderFrontStandardAboutPanel = [&](const void*) { ++standardPanels; };

  orderFrontAboutPanel(environment, &window);
  // Shows that the bundle was really loaded, so the missing panel is due to the missing class and
  // not to a load that never took place.
  QVERIFY(Bundle::bundleWithPath(NO_CLASS_BUNDLE)->isLoaded());
  QCOMPARE(standardPanels, 0);
  QCOMPARE(ClassRegistry::shared().classNamed("Aboutry"), nullptr);
  QCOMPARE(visibleTopLevel("aboutPanel"), nullptr);
}

void AboutCommandTest::realStandardPanelFromTheApplicationsInformation() {
  QWidget window;
  AboutCommandEnvironment environment = AboutCommandEnvironment::standard(&window);
  // With no class and no path, the command has only the standard panel left, whatever the shared
  // registry holds.
  environment.classNamed = [](std::string_view) -> const ClassObject* { return nullptr; };
  environment.pathForAboutryBundle = [] { return std::optional<std::string>(); };

  orderFrontAboutPanel(environment, &window);
  auto* dialog = window.findChild<QDialog*>("standardAboutPanel");
  QVERIFY(dialog);
  QVERIFY(dialog->isVisible());
  QCOMPARE(dialog->findChild<QLabel*>("name")->text(), u"Obrelle"_qs);
  // The adjacent literals join into one before the suffix applies, so the version macro becomes
  // part of the QString.
  QCOMPARE(dialog->findChild<QLabel*>("version")->text(), u"Version " OBRELLE_VERSION ""_qs);
  QCOMPARE(dialog->findChild<QLabel*>("copyright")->text(),
           u"Copyright © 2026 the Obrelle team. All rights reserved."_qs);

  // A second command brings the same dialog forward rather than opening another.
  orderFrontAboutPanel(environment, &window);
  QCOMPARE(window.findChildren<QDialog*>().size(), 1);
  dialog->reject();
}

void AboutCommandTest::realPlugInLoadsOnceAndShowsTheSamePanel() {
  QWidget window;
  AboutCommandEnvironment environment = AboutCommandEnvironment::standard(&window);
  int loads = 0;
  // The standard loader is copied before the member is replaced; the wrapper would otherwise call
  // itself.
  const auto load = environment.loadBundleAtPath;
  environment.loadBundleAtPath = [&](const std::string& path) {
    ++loads;
    return load(path);
  };
  int standardPanels = 0;
  environment.orderFrontStandardAboutPanel = [&](const void*) { ++standardPanels; };

  QCOMPARE(ClassRegistry::shared().classNamed("Aboutry"), nullptr);
  orderFrontAboutPanel(environment, &window);
  QCOMPARE(loads, 1);
  QCOMPARE(standardPanels, 0);
  QVERIFY(ClassRegistry::shared().classNamed("Aboutry"));
  QWidget* panel = visibleTopLevel("aboutPanel");
  QVERIFY(panel);

  // Filled from the application's resources.
  auto* composition = panel->findChild<QQuickWidget*>("aboutQCView");
  // The root object used on the next line exists only once the scene has loaded.
  QCOMPARE(composition->status(), QQuickWidget::Ready);
  QCOMPARE(composition->rootObject()->property("version").toString(), u"v" OBRELLE_VERSION ""_qs);
  QVERIFY(panel->findChild<QTextEdit*>("aboutCreditsTextView")->toPlainText().contains(u"Made by the Obrelle team"_qs));
  QCOMPARE(panel->findChild<QLabel*>("aboutCopyrightTextField")->text(),
           u"Copyright © 2026 the Obrelle team. All rights reserved."_qs);

  // Hidden first, so that finding the panel visible afterwards proves the second command showed it
  // again.
  panel->hide();
  orderFrontAboutPanel(environment, &window);
  QCOMPARE(loads, 1);
  QCOMPARE(visibleTopLevel("aboutPanel"), panel);
}

QTEST_MAIN(AboutCommandTest)
#include "AboutCommandTest.moc"
