// The about command of the main window.
#include <QMainWindow>

#include "app/AboutCommand.h"
#include "app/Controller.h"

namespace obrelle {

namespace {

// Outside the class, so the name finds the panel's free function rather than this member.
void showAboutPanel(QWidget* window) { orderFrontAboutPanel(window); }

}  // namespace

void Controller::orderFrontAboutPanel(QObject*) { showAboutPanel(window_.get()); }

}  // namespace obrelle
