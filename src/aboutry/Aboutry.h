// The about panel: a window controller whose window shows the application's composition
// with its version, the credits and the copyright line, all taken from the application's
// main bundle. Nothing here names the application.
#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include "foundation/Bundle.h"
#include "plugin/AboutPanel.h"

class QLabel;
class QQuickWidget;
class QTextEdit;
class QWidget;

namespace obrelle {

class Aboutry final : public AboutPanel {
 public:
  // The one panel of the process, made, stored and then filled on the first call, and never
  // released. A filling that stops with an exception leaves the stored panel as far as it
  // got; later calls return it as it is.
  static Aboutry* sharedAboutry();

  // windowNibName names the window description "<name>.ui", looked for among classBundle's
  // resources (the bundle that holds this code) and then mainBundle's. The content comes
  // from mainBundle.
  Aboutry(QString windowNibName, std::optional<Bundle> classBundle, Bundle mainBundle);
  Aboutry(const Aboutry&) = delete;
  Aboutry& operator=(const Aboutry&) = delete;

  // Fills the panel: the composition, its "version" input, the credits (raises
  // InternalInconsistency "Couldn't find Credits.rtf!" when there are none) and the
  // copyright line, in that order.
  void loadNib();
  // The window, loading the window description and connecting the outlets on the first
  // call; null while it cannot be loaded.
  QWidget* window();
  // Centres the window on its screen, every time, and brings it to the front as the active
  // window. Raises AssertionFailure when there is no window.
  void makeKeyAndOrderFront(const void* sender) override;

  // Outlets, connected when the window description is loaded; null until then, or when the
  // description lacks them (a step that needs a missing outlet does nothing).
  QPointer<QWidget> aboutPanel;
  QPointer<QQuickWidget> aboutQCView;
  QPointer<QTextEdit> aboutCreditsTextView;
  QPointer<QLabel> aboutCopyrightTextField;

 private:
  std::optional<QString> windowDescriptionPath() const;
  QString infoString(const char* key) const;

  QString windowNibName_;
  std::optional<Bundle> classBundle_;
  Bundle mainBundle_;
  QPointer<QWidget> window_;
};

}  // namespace obrelle
