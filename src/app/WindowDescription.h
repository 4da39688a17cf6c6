// The main window's description (resources/MainWindow.ui), loaded at run time: its layout,
// menus and the views' column key paths can change without touching code.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "foundation/Exception.h"

class QMainWindow;

namespace obrelle {

std::unique_ptr<QMainWindow> loadMainWindow();

// Makes part, a piece of the window's description, the whole of pane, which takes its size
// policy and holds it without margins: in part's place, pane looks as part did.
void fillPane(QWidget& pane, QWidget& part);

// The window's child of that name; its absence is a fault of the description.
template <typename Widget>
Widget* requiredChild(QWidget* window, const char* name) {
  auto* child = window->findChild<Widget*>(name);
  if (child == nullptr) throw InternalInconsistency(std::string("the main window has no ") + name);
  return child;
}

}  // namespace obrelle
