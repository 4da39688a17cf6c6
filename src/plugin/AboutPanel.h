// What crosses between the application and the about-panel plug-in: the plug-in's class,
// found by name in the class registry, gives the one shared panel, and the panel shows
// itself. Nothing else of either side is known to the other.
#pragma once

#include "foundation/ClassRegistry.h"

namespace obrelle {

class AboutPanel {
 public:
  virtual ~AboutPanel();
  // Centres the panel's window over the active window (over the screen without one) and
  // brings it to the front as the key window. The sender is whoever asked; it is not used.
  virtual void makeKeyAndOrderFront(const void* sender) = 0;
};

class AboutPanelClass : public ClassObject {
 public:
  ~AboutPanelClass() override;
  // The one shared panel, made and filled on the first call and kept for the process.
  virtual AboutPanel* sharedAboutry() const = 0;
};

}  // namespace obrelle
