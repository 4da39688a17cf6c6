/*
 * Shows the about panel, from a plug-in when one can be had and otherwise from a plain Qt dialog.
 * The environment holds the outside steps as functions: class lookup, bundle path, bundle loading
 * and the fallback. The command asks for the class first, loads the bundle only when the class is
 * not registered, then asks again. The fallback dialog takes its texts from the main bundle's info
 * dictionary and is shared between calls while it stays open.
 */
#include "app/AboutCommand.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "foundation/Bundle.h"
#include "foundation/ClassRegistry.h"
#include "foundation/Exception.h"
#include "plugin/AboutPanel.h"

namespace obrelle {

namespace {

constexpr std::string_view kPanelClassName = "Aboutry";

// A missing key and a value that is not a string both give an empty QString, which callers test
// with isEmpty.
QString infoString(const Bundle& bundle, const char* key) {
  const std::optional<InfoValue> value = bundle.objectForInfoDictionaryKey(key);
  const std::string* text = value ? value->string() : nullptr;
  return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

AboutCommandEnvironment AboutCommandEnvironment::standard(QWidget* window) {
  // The lambda keeps this guarded pointer, not the raw one: if the window is destroyed before the
  // fallback runs, the dialog gets a null parent instead of a dangling one.
  QPointer<QWidget> owner(window);
  return AboutCommandEnvironment{
      [](std::string_view name) { return ClassRegistry::shared().classNamed(name); },
      [] { return Bundle::pathForBuiltInPlugIn("Aboutry", "bundle"); },
      [](const std::string& path) {
        const std::optional<Bundle> bundle = Bundle::bundleWithPath(path);
        return bundle && bundle->load();
      },
      [owner](const void*) { obrelle::orderFrontStandardAboutPanel(owner, Bundle::mainBundle()); },
  };
}

void orderFrontAboutPanel(const AboutCommandEnvironment& environment, const void* sender) {
  if (!environment.classNamed(kPanelClassName)) {
    const std::optional<std::string> path = environment.pathForAboutryBundle();
    bool loaded = false;
    try {
      // Without a path the && stops here, so the empty optional is never dereferenced.
      loaded = path && environment.loadBundleAtPath(*path);
    } catch (...) {
      // A plug-in that cannot be loaded is no error of the user's: the standard panel
      // stands in for it, without a word.
      loaded = false;
    }
    if (!loaded) {
      environment.orderFrontStandardAboutPanel(sender);
      return;
    }
  }

  // A bundle that loaded without the class shows nothing.
  const ClassObject* const found = environment.classNamed(kPanelClassName);
  if (!found) return;
  // A class registered under this name but of another type gives null here. The throw lies outside
  // the try above, so it reaches the caller.
  const auto* panelClass = dynamic_cast<const AboutPanelClass*>(found);
  if (!panelClass) throw InternalInconsistency("The class Aboutry does not give an about panel");
  if (AboutPanel* panel = panelClass->sharedAboutry()) panel->makeKeyAndOrderFront(sender);
}

void orderFrontAboutPanel(QWidget* window) { orderFrontAboutPanel(AboutCommandEnvironment::standard(window), window); }

QDialog* orderFrontStandardAboutPanel(QWidget* parent, const Bundle& bundle) {
  // Closing deletes the dialog (WA_DeleteOnClose), which resets this pointer, so the next call
  // builds a new one. Until then, later calls reuse the open dialog and their parent and bundle
  // have no effect.
  static QPointer<QDialog> open;
  if (!open) {
    QString name = infoString(bundle, "CFBundleName");
    if (name.isEmpty()) name = QApplication::applicationName();

    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("standardAboutPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QApplication::translate("AboutCommand", "About %1").arg(name));

    auto* layout = new QVBoxLayout(dialog);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* title = new QLabel(name, dialog);
    title->setObjectName(QStringLiteral("name"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    const QString version = infoString(bundle, "CFBundleVersion");
    auto* versionLabel = new QLabel(
        version.isEmpty() ? QString() : QApplication::translate("AboutCommand", "Version %1").arg(version), dialog);
    versionLabel->setObjectName(QStringLiteral("version"));
    layout->addWidget(versionLabel, 0, Qt::AlignHCenter);

    auto* copyright = new QLabel(infoString(bundle, "NSHumanReadableCopyright"), dialog);
    copyright->setObjectName(QStringLiteral("copyright"));
    copyright->setWordWrap(true);
    copyright->setAlignment(Qt::AlignHCenter);
    layout->addWidget(copyright, 0, Qt::AlignHCenter);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The Close button has the reject role, so it emits rejected, not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    open = dialog;
  }
  // For a dialog already visible show changes nothing; raise and activateWindow bring it forward.
  open->show();
  open->raise();
  open->activateWindow();
  return open;
}

}  // namespace obrelle
