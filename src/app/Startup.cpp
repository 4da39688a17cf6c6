#include "app/Startup.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>

#include "app/InspectionCoordinator.h"

namespace obrelle {

FirstPaint::FirstPaint(QWidget* painted, std::function<void()> then) : then_(std::move(then)) {
  painted->installEventFilter(this);
  QTimer::singleShot(1000, this, [this] { fire(); });
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event) {
  // After the paint is done: the paint event is still being handled here.
  if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { fire(); });
  return QObject::eventFilter(watched, event);
}

void FirstPaint::fire() {
  if (!then_) return;
  const auto then = std::move(then_);
  then_ = nullptr;
  then();
}

StartupTrace::StartupTrace(const QElapsedTimer& sinceStart)
    : sinceStart_(sinceStart), enabled_(qEnvironmentVariableIsSet("OBRELLE_TRACE_TIMING")) {
  connect(&heartbeat_, &QTimer::timeout, this,
          [this] { longestPause_ = std::max(longestPause_, sinceBeat_.restart()); });
}

void StartupTrace::firstPaint() const {
  if (!enabled_) return;
  std::fprintf(stderr, "obrelle: first paint %lld ms after start\n", static_cast<long long>(sinceStart_.elapsed()));
  std::fflush(stderr);
}

void StartupTrace::traceInspections(InspectionCoordinator& inspections) {
  if (!enabled_) return;
  const qint64 walkStart = sinceStart_.elapsed();
  sinceBeat_.start();
  heartbeat_.start(10);
  inspections.whenIdle([this, walkStart] {
    // The result is shown by now: the last pause measured includes its showing.
    QTimer::singleShot(50, this, [this, walkStart] {
      heartbeat_.stop();
      std::fprintf(stderr, "obrelle: inspected and shown in %lld ms; longest pause of the window %lld ms\n",
                   static_cast<long long>(sinceStart_.elapsed() - walkStart), static_cast<long long>(longestPause_));
      std::fflush(stderr);
    });
  });
}

}  // namespace obrelle
