// Obrelle: the main window over the inspection of dropped files.
#include <QDir>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/CommandLine.h"
#include "app/Controller.h"
#include "app/ObrelleApplication.h"
#include "app/Screenshot.h"

int main(int argc, char** argv) {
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
  obrelle::Controller controller;
  app.setFailureReporter([&controller](const std::string& message) { controller.presentError(message); });

  const std::vector<std::string> paths =
      obrelle::pathsFromArguments(app.arguments().mid(1), QDir::currentPath().toStdString());
  const QString screenshot = qEnvironmentVariable("OBRELLE_SCREENSHOT");

  controller.window()->show();
  // The window shows first, so the busy cursor has a window to show on.
  QTimer::singleShot(0, &controller, [&] {
    if (!paths.empty()) controller.runHandler([&] { controller.addFiles(paths); });
    if (!screenshot.isEmpty()) obrelle::takeScreenshotAndQuit(controller, screenshot);
  });
  return app.exec();
}
