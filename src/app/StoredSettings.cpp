#include "app/StoredSettings.h"

namespace obrelle {

std::unique_ptr<QSettings> storedSettings() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Obrelle"),
                                     QStringLiteral("Obrelle"));
}

}  // namespace obrelle
