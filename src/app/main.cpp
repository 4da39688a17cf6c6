// Obrelle: the main window over the inspection of dropped files.
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTableView>

#include <cstdio>

#include "app/CommandLine.h"
#include "app/FileListPane.h"
#include "app/InspectionCoordinator.h"
#include "app/MainWindow.h"
#include "app/ObrelleApplication.h"
#include "app/Screenshot.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  switch (obrelle::commandLineRequest(argc, argv)) {
    case obrelle::CommandLineRequest::Help:
      std::fputs(obrelle::kApplicationUsage, stdout);
      return 0;
    case obrelle::CommandLineRequest::Version:
      std::fputs(obrelle::kApplicationVersionLine, stdout);
      return 0;
    case obrelle::CommandLineRequest::OpenPaths:
      break;
  }

  obrelle::ObrelleApplication app(argc, argv);
  obrelle::MainWindow window;
  app.setFailureReporter([&window](const std::string& message) { window.presentError(message); });

  const std::vector<std::string> paths =
      obrelle::pathsFromArguments(app.arguments().mid(1), QDir::currentPath().toStdString());
  const QString screenshot = qEnvironmentVariable("OBRELLE_SCREENSHOT");

  window.window()->show();
  // The window paints before anything is inspected, and the inspections run off its thread.
  obrelle::StartupTrace trace(sinceStart);
  const obrelle::FirstPaint firstPaint(window.fileList()->view()->viewport(), [&] {
    trace.firstPaint();
    if (!paths.empty()) {
      window.runHandler([&] { window.inspections().addFiles(paths); });
      trace.traceInspections(window.inspections());
    }
    if (!screenshot.isEmpty())
      window.inspections().whenIdle([&] { obrelle::takeScreenshotAndQuit(window, screenshot); });
  });
  return app.exec();
}
