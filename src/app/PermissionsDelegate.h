// Shows the permissions column's numbers as nine letters, such as rwxr-xr-x.
#pragma once

#include "app/IconRowDelegate.h"

#include "foundation/VornakPosixPermissionsFormatter.h"

namespace obrelle {

class PermissionsDelegate : public IconRowDelegate {
  Q_OBJECT

 public:
  using IconRowDelegate::IconRowDelegate;

  QString displayText(const QVariant& value, const QLocale& locale) const override;

 private:
  VornakPosixPermissionsFormatter formatter_;
};

}  // namespace obrelle
