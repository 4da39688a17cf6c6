// A picture of the main window for the documentation, taken by the application itself.
#pragma once

#include <QString>

namespace obrelle {

class MainWindow;

// Selects the first file, opens every file row of the outline (in the Tree view, the rows
// above the first library with an error, which it selects; with the Symbols tab shown, the
// main executable's row), saves the window to path as PNG and quits.
void takeScreenshotAndQuit(MainWindow& window, const QString& path);

}  // namespace obrelle
