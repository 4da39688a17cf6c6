// The about command (Help > About): shows the about panel of the Aboutry plug-in, loading
// the plug-in from the application's plug-ins folder on first use, and the standard about
// panel when the plug-in cannot be had.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QDialog;
class QWidget;

namespace obrelle {

class Bundle;
class ClassObject;

// What the command uses of the process, replaceable so that the command can be tried
// without the application around it.
struct AboutCommandEnvironment {
  // The class of that name in the process, or null (the class registry).
  std::function<const ClassObject*(std::string_view name)> classNamed;
  // The plug-in bundle in the application's plug-ins folder, or none.
  std::function<std::optional<std::string>()> pathForAboutryBundle;
  // Makes the bundle for path and loads it; false when it cannot. May raise.
  std::function<bool(const std::string& path)> loadBundleAtPath;
  // Shows the standard about panel.
  std::function<void(const void* sender)> orderFrontStandardAboutPanel;

  // The process's own: the class registry, the main bundle, the standard panel over window.
  static AboutCommandEnvironment standard(QWidget* window);
};

// The command. The plug-in is looked for and loaded until a load succeeds; from then on its
// class is found by name and the bundle is not looked for again. Whatever the making or
// loading of the bundle raises is dropped, and the standard panel shown instead; a
// PlatformException raised by the panel itself (no credits, no window) leaves the command.
void orderFrontAboutPanel(const AboutCommandEnvironment& environment, const void* sender);

// The entry point for the main window's Help > About action.
void orderFrontAboutPanel(QWidget* window);

// The standard about panel: a plain dialog with the name, version and copyright line from
// the bundle's information property list. One dialog at a time; a second call brings the
// open one to the front. The dialog is returned for whoever wants to look at it.
QDialog* orderFrontStandardAboutPanel(QWidget* parent, const Bundle& bundle);

}  // namespace obrelle
