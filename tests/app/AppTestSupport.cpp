/*
 * Recipes are built into real Mach-O files, which are copied into a scratch folder named for the
 * test and then inspected by a real window. The inspection runs on its own thread with the tool
 * that OBRELLE_OTOOL names, so a ReferenceTool has to be alive while it works. A test starts an
 * inspection directly or by a synthetic drop, lets waitForInspections run the event loop, and only
 * then reads the models or the recorded walks. The environment variable is shared by the whole
 * process.
 */
#include "app/AppTestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdlib>
#include <fstream>

#include "support/MachOFixtures.h"

namespace obrelle::apptest {

using namespace obrelle::testing;

RecordingWindow::RecordingWindow() {
  // The call goes through the virtual walk, so a subclass's override is used even though it is
  // installed here. The lambda holds a bare this, which is why the destructors shut the
  // inspections down.
  inspections().setWalk(
      [this](const std::vector<std::string>& paths, const WalkSettings& settings) { return walk(paths, settings); });
  connect(&fileList()->model(), &QAbstractItemModel::modelReset, this, [this] { ++refreshes; });
}

WalkResult RecordingWindow::walk(const std::vector<std::string>& paths, const WalkSettings& settings) {
  {
    // The lock covers only the recording and is released before the inspection, which may take
    // long. A walk is thus noted even if its inspection fails.
    std::lock_guard<std::mutex> guard(lock);
    walks.push_back(paths);
  }
  return InspectionCoordinator::inspect(paths, settings);
}

ReferenceTool::ReferenceTool() : ReferenceTool(llvmOtoolPath()) {}
// Through Qt, whose test watchdog thread reads the environment under the same lock.
ReferenceTool::ReferenceTool(const std::string& program) { qputenv("OBRELLE_OTOOL", QByteArray(program.c_str())); }
// The variable is removed, not set back to an earlier value, so the lives of two such objects must
// not overlap.
ReferenceTool::~ReferenceTool() { qunsetenv("OBRELLE_OTOOL"); }

fs::path plainExecutable() {
  FixtureRecipe recipe;
  recipe.name = "tool";
  recipe.source = "int main(void) { return 0; }\n";
  recipe.libraries = {stubLibSystem()};
  return buildFixture(recipe);
}

std::vector<std::string> copiesOfExecutable(const std::string& testName, const std::vector<std::string>& names) {
  const fs::path folder = scratchDirectory(testName);
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    // copy_file throws if the target exists, so the names have to differ from each other.
    fs::copy_file(plainExecutable(), folder / name);
    paths.push_back((folder / name).string());
  }
  return paths;
}

fs::path demoApplication(const std::string& testName) {
  FixtureRecipe helper;
  helper.name = "libhelper.dylib";
  helper.kind = FixtureKind::Dylib;
  helper.source = "int helper(void) { return 1; }\n";
  // The linker records this name in the executable. From Contents/MacOS it leads to
  // Contents/Frameworks, where the bundle's helper is placed.
  helper.installName = "@executable_path/../Frameworks/libhelper.dylib";
  helper.currentVersion = "1.4.0";
  helper.compatibilityVersion = "1.0.0";
  helper.libraries = {stubLibSystem()};

  // Linked against a newer helper than the one the bundle carries: a compatibility warning.
  FixtureRecipe newerHelper = helper;
  // The executable records that it needs compatibility version 2.0.0, while the bundled helper
  // under the same install name offers 1.0.0, and 1.0.0 is less than 2.0.0.
  newerHelper.compatibilityVersion = "2.0.0";
  newerHelper.currentVersion = "2.1.0";

  // Built only so that the executable can link against it; it is never copied into the bundle, so
  // loading it fails there.
  FixtureRecipe gone;
  gone.name = "libgone.dylib";
  gone.kind = FixtureKind::Dylib;
  gone.source = "int gone(void) { return 2; }\n";
  gone.installName = "@executable_path/../Frameworks/libgone.dylib";
  gone.libraries = {stubLibSystem()};

  FixtureRecipe app;
  app.name = "Demo";
  app.source = "int helper(void);\nint gone(void);\nint main(void) { return helper() + gone(); }\n";
  app.libraries = {buildFixture(newerHelper), buildFixture(gone), stubLibSystem()};

  const fs::path bundle = scratchDirectory(testName) / "Demo.app";
  fs::create_directories(bundle / "Contents/MacOS");
  fs::create_directories(bundle / "Contents/Frameworks");
  fs::copy_file(buildFixture(app), bundle / "Contents/MacOS/Demo");
  fs::copy_file(buildFixture(helper), bundle / "Contents/Frameworks/libhelper.dylib");
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  // CFBundleExecutable has to match the file name in Contents/MacOS.
  std::ofstream(bundle / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Demo</string></dict></plist>\n";
  return bundle;
}

fs::path toolThatCannotReadBrokenFiles(const std::string& testName) {
  const fs::path script = scratchDirectory(testName) / "fussy-otool";
  // Only -L on a path containing "broken" is answered here, with a library line that lacks a name
  // and a successful exit. Another option on that same path, or -L on a different one, passes to
  // the real tool with its arguments unchanged.
  std::ofstream(script) << "#!/bin/sh\n"
                           "case \"$2\" in *broken*)\n"
                           "  if [ \"$1\" = -L ]; then\n"
                           "    printf '%s:\\n\\t(compatibility version 1.0.0, current version 1.0.0)\\n' \"$2\"\n"
                           "    exit 0\n"
                           "  fi;;\n"
                           "esac\n"
                           "exec '"
                        << llvmOtoolPath() << "' \"$@\"\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

bool waitForInspections(const MainWindow& window) {
  // Waiting has to process events, since a plain sleep would hold up whatever the window's thread
  // still has to handle.
  return QTest::qWaitFor([&] { return !window.inspections().isBusy(); }, 120'000);
}

QUrl fileUrl(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

std::unique_ptr<QMimeData> dragData(const std::vector<QUrl>& urls, const QString& text) {
  auto data = std::make_unique<QMimeData>();
  // Empty parts are left unset, so the data does not claim a format it has nothing for.
  if (!urls.empty()) data->setUrls(QList<QUrl>(urls.begin(), urls.end()));
  if (!text.isEmpty()) data->setText(text);
  return data;
}

DropOutcome dropOnto(QWidget* viewport, const QMimeData& data, Qt::DropActions possible) {
  DropOutcome outcome;
  const QPoint where(10, 10);
  QDragEnterEvent enter(where, possible, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  outcome.enterAccepted = enter.isAccepted();

  // Sent even if the enter event was refused, so the two answers are independent. The action is
  // read after delivery because the view may change it.
  QDropEvent drop(QPointF(where), possible, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
  outcome.dropAccepted = drop.isAccepted();
  outcome.dropAction = drop.dropAction();
  return outcome;
}

QModelIndex rowNamed(const QAbstractItemModel& model, const QString& name, const QModelIndex& parent) {
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex index = model.index(row, 0, parent);
    // A row is tested before its children, and they before its next sibling. The match is on the
    // ending alone: "one" also fits "/x/someone", so pass "/one" where that matters. Without a
    // match the index is invalid.
    if (model.data(index).toString().endsWith(name)) return index;
    if (const QModelIndex found = rowNamed(model, name, index); found.isValid()) return found;
  }
  return {};
}

InfoDictionaryRef dictionary(std::initializer_list<std::pair<const char*, InfoValue>> entries) {
  auto result = InfoDictionary::make();
  for (const auto& [key, value] : entries) result->setObject(value, key);
  return result;
}

// The list is passed by name because make_shared cannot deduce a braced list.
InfoArrayRef array(std::initializer_list<InfoValue> values) { return std::make_shared<InfoArray>(values); }

}  // namespace obrelle::apptest
