// The application object: an exception that leaves an event handler is reported and the
// event loop goes on with the next event.
#pragma once

#include <QApplication>

#include <functional>
#include <string>

namespace obrelle {

class ObrelleApplication : public QApplication {
  Q_OBJECT

 public:
  ObrelleApplication(int& argc, char** argv);

  // Where a caught failure goes besides standard error (the main window's status bar).
  void setFailureReporter(std::function<void(const std::string&)> reporter) { reporter_ = std::move(reporter); }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  std::function<void(const std::string&)> reporter_;
};

}  // namespace obrelle
