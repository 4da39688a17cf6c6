// The window's descriptions (resources/*.ui), loaded at run time: the window's frame (its
// menus, actions, status bar and the splitter the panes stand in) and each pane's views with
// the key paths and titles of their columns. They can change without touching code.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "foundation/Exception.h"

class QMainWindow;

namespace obrelle {

// The widgets that resources/NAME.ui describes, the first of them a child of parent (none:
// a window). A description that is missing, or that cannot be read, is a fault of ours.
QWidget* loadDescription(const char* name, QWidget* parent);

// The same, when the first widget must be a Widget.
template <typename Widget>
Widget* loadDescription(const char* name, QWidget* parent) {
  std::unique_ptr<QWidget> loaded(loadDescription(name, parent));
  auto* widget = qobject_cast<Widget*>(loaded.get());
  if (widget == nullptr)
    throw InternalInconsistency(std::string("the description ") + name + " holds no " +
                                Widget::staticMetaObject.className());
  loaded.release();  // its parent, or the caller, holds it now
  return widget;
}

// The window's frame: resources/MainWindow.ui.
std::unique_ptr<QMainWindow> loadMainWindow();

// Makes part the whole of pane, which takes its size policy and holds it without margins: in
// the splitter, pane looks as part would.
void fillPane(QWidget& pane, QWidget& part);

// The child of that name of widget, from its description; its absence is a fault of the
// description.
template <typename Widget>
Widget* requiredChild(QWidget* widget, const char* name) {
  auto* child = widget->findChild<Widget*>(name);
  if (child == nullptr) throw InternalInconsistency(std::string("the window has no ") + name);
  return child;
}

}  // namespace obrelle
