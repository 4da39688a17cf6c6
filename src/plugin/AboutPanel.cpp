#include "plugin/AboutPanel.h"

namespace obrelle {

// Out of line, so that each interface's type information has one home (the application,
// which links this) and a plug-in's classes are recognised by dynamic_cast on this side.
AboutPanel::~AboutPanel() = default;
AboutPanelClass::~AboutPanelClass() = default;

}  // namespace obrelle
