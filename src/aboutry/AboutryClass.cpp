// Loading the plug-in enters the class "Aboutry" in the application's class registry; the
// application finds it there by name and asks it for the shared panel.
#include "aboutry/Aboutry.h"
#include "plugin/AboutPanel.h"

namespace obrelle {
namespace {

class AboutryClass final : public AboutPanelClass {
 public:
  AboutPanel* sharedAboutry() const override { return Aboutry::sharedAboutry(); }
};

const AboutryClass aboutryClass;
[[maybe_unused]] const bool registered = ClassRegistry::shared().registerClass("Aboutry", aboutryClass);

}  // namespace
}  // namespace obrelle
