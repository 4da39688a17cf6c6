// A picture of the main window for the documentation, taken by the application itself.
#pragma once

#include <QString>

namespace obrelle {

class Controller;

// Selects the first file, opens every file row, saves the window to path as PNG and quits.
void takeScreenshotAndQuit(Controller& controller, const QString& path);

}  // namespace obrelle
