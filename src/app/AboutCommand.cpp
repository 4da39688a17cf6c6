#include "AboutCommand.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace obrelle {

// A plain panel with the name and version until the about-panel plug-in takes its place.
void orderFrontAboutPanel(QWidget* window) {
  QMessageBox::about(window, QObject::tr("About Obrelle"),
                     QStringLiteral("Obrelle %1").arg(QCoreApplication::applicationVersion()));
}

}  // namespace obrelle
