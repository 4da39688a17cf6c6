#include "app/SystemRoot.h"

#include <QSettings>

#include <cstdlib>
#include <memory>

namespace obrelle {

namespace {

const QString kSystemRootKey = QStringLiteral("systemRoot");

// In the user's configuration folder ($XDG_CONFIG_HOME), in a text form a user can read.
std::unique_ptr<QSettings> storedSettings() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Obrelle"),
                                     QStringLiteral("Obrelle"));
}

}  // namespace

std::optional<std::string> systemRoot() {
  const QString chosen = storedSettings()->value(kSystemRootKey).toString();
  if (!chosen.isEmpty()) return chosen.toStdString();
  if (const char* fromEnvironment = std::getenv("OBRELLE_SDK"); fromEnvironment && *fromEnvironment)
    return std::string(fromEnvironment);
  return std::nullopt;
}

void keepSystemRoot(const std::optional<std::string>& root) {
  const auto settings = storedSettings();
  if (root)
    settings->setValue(kSystemRootKey, QString::fromStdString(*root));
  else
    settings->remove(kSystemRootKey);
}

}  // namespace obrelle
