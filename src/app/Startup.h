// The window's start: what waits for its first paint, and the timing that bench/window.sh
// reads.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace obrelle {

class InspectionCoordinator;

// Runs then once the widget has painted for the first time (or after a second, should the
// window system never ask for a paint).
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget* painted, std::function<void()> then);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fire();
  std::function<void()> then_;
};

// With OBRELLE_TRACE_TIMING set, tells on standard error when the first paint came and how
// long the window's event loop paused at most while the first paths were inspected and
// shown; without it, nothing.
class StartupTrace : public QObject {
 public:
  explicit StartupTrace(const QElapsedTimer& sinceStart);

  void firstPaint() const;
  // Measures the pauses from now until no inspection runs or waits.
  void traceInspections(InspectionCoordinator& inspections);

 private:
  const QElapsedTimer& sinceStart_;
  const bool enabled_;
  QTimer heartbeat_;
  QElapsedTimer sinceBeat_;
  qint64 longestPause_ = 0;
};

}  // namespace obrelle
