#include "app/ObrelleApplication.h"

#include <cstdio>

#include "app/Failure.h"

namespace obrelle {

ObrelleApplication::ObrelleApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Obrelle"));
  setApplicationVersion(QStringLiteral(OBRELLE_VERSION));
}

bool ObrelleApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    const std::string message = describeException(std::current_exception());
    if (reporter_) {
      reporter_(message);
    } else {
      std::fprintf(stderr, "obrelle: %s\n", message.c_str());
    }
    return false;
  }
}

}  // namespace obrelle
