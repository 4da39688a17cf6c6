// Obrelle: the main window over the inspection of dropped files.
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/CommandLine.h"
#include "app/InspectionCoordinator.h"
#include "app/MainWindow.h"
#include "app/ObrelleApplication.h"
#include "app/Screenshot.h"

namespace {

// Runs then once the widget has painted for the first time (or after a second, should the
// window system never ask for a paint).
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget* painted, std::function<void()> then) : then_(std::move(then)) {
    painted->installEventFilter(this);
    QTimer::singleShot(1000, this, [this] { fire(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // After the paint is done: the paint event is still being handled here.
    if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { fire(); });
    return QObject::eventFilter(watched, event);
  }

 private:
  void fire() {
    if (!then_) return;
    const auto then = std::move(then_);
    then_ = nullptr;
    then();
  }
  std::function<void()> then_;
};

}  // namespace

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
  // For bench/window.sh, OBRELLE_TRACE_TIMING tells when the first paint came and how long the
  // window's event loop paused at most while the paths were inspected and shown.
  const bool traceTiming = qEnvironmentVariableIsSet("OBRELLE_TRACE_TIMING");
  QTimer heartbeat;
  QElapsedTimer sinceBeat;
  qint64 longestPause = 0;
  const FirstPaint firstPaint(window.fileListView()->viewport(), [&] {
    if (traceTiming) {
      std::fprintf(stderr, "obrelle: first paint %lld ms after start\n", static_cast<long long>(sinceStart.elapsed()));
      std::fflush(stderr);
    }
    if (!paths.empty()) window.runHandler([&] { window.inspections().addFiles(paths); });
    if (traceTiming && !paths.empty()) {
      const qint64 walkStart = sinceStart.elapsed();
      sinceBeat.start();
      QObject::connect(&heartbeat, &QTimer::timeout,
                       [&] { longestPause = std::max(longestPause, sinceBeat.restart()); });
      heartbeat.start(10);
      window.inspections().whenIdle([&, walkStart] {
        // The result is shown by now: the last pause measured includes its showing.
        QTimer::singleShot(50, [&, walkStart] {
          heartbeat.stop();
          std::fprintf(stderr, "obrelle: inspected and shown in %lld ms; longest pause of the window %lld ms\n",
                       static_cast<long long>(sinceStart.elapsed() - walkStart), static_cast<long long>(longestPause));
          std::fflush(stderr);
        });
      });
    }
    if (!screenshot.isEmpty())
      window.inspections().whenIdle([&] { obrelle::takeScreenshotAndQuit(window, screenshot); });
  });
  return app.exec();
}
