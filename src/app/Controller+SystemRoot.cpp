// The system root: a macOS SDK or a copy of a Mac's system volume that system libraries are
// checked against. The choice is kept between runs.
#include <QFileDialog>
#include <QMainWindow>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>

#include <cstdlib>
#include <memory>

#include "app/Controller.h"
#include "foundation/DisplayText.h"
#include "foundation/PathString.h"

namespace obrelle {

namespace {

const QString kSystemRootKey = QStringLiteral("systemRoot");

// In the user's configuration folder ($XDG_CONFIG_HOME), in a text form a user can read.
std::unique_ptr<QSettings> storedSettings() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Obrelle"),
                                     QStringLiteral("Obrelle"));
}

}  // namespace

std::optional<std::string> Controller::systemRoot() const {
  const QString chosen = storedSettings()->value(kSystemRootKey).toString();
  if (!chosen.isEmpty()) return chosen.toStdString();
  if (const char* fromEnvironment = std::getenv("OBRELLE_SDK"); fromEnvironment && *fromEnvironment)
    return std::string(fromEnvironment);
  return std::nullopt;
}

void Controller::setSystemRoot(const std::optional<std::string>& root) {
  {
    const auto settings = storedSettings();
    if (root)
      settings->setValue(kSystemRootKey, QString::fromStdString(*root));
    else
      settings->remove(kSystemRootKey);
  }
  // Every listed file was judged against the old root; the files themselves are cached, so
  // walking them again costs little.
  const std::optional<std::string> now = systemRoot();
  const QString message =
      now ? tr("System libraries are checked against %1").arg(QString::fromStdString(displayText(*now)))
          : tr("System libraries that are not on this machine are not checked");
  window_->statusBar()->showMessage(message);
  if (sourceKeys_.empty()) return;
  auto failures = std::make_shared<std::vector<std::string>>();
  inspectEach(
      sourceKeys_, {},
      [this](const std::string& path, InfoDictionaryRef result) {
        if (source_->contains(path)) storeResult(path, std::move(result));
      },
      [failures](const std::string& path, const std::string& failure) {
        failures->push_back(displayText(path) + ": " + failure);
      },
      [this, failures, message](bool) {
        syncSourceView();
        showSelection(true);
        if (failures->empty())
          window_->statusBar()->showMessage(message);
        else
          presentError("Could not inspect " + componentsJoinedByString(*failures, "; "));
      });
}

void Controller::chooseSystemRootFromDialog() {
  const std::optional<std::string> current = systemRoot();
  const QString chosen = QFileDialog::getExistingDirectory(
      window_.get(), tr("System Root: a macOS SDK or a copy of a Mac's system volume"),
      current ? QString::fromStdString(*current) : QString());
  if (!chosen.isEmpty()) setSystemRoot(chosen.toStdString());
}

void Controller::forgetSystemRoot() { setSystemRoot(std::nullopt); }

}  // namespace obrelle
