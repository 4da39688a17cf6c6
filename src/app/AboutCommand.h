// The about command's panel.
#pragma once

class QWidget;

namespace obrelle {

// Shows the about panel over window.
void orderFrontAboutPanel(QWidget* window);

}  // namespace obrelle
