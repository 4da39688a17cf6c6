// Shows the permissions column's numbers as nine letters, such as rwxr-xr-x.
#pragma once

#include <QStyledItemDelegate>

#include "foundation/VornakPosixPermissionsFormatter.h"

namespace obrelle {

class PermissionsDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QString displayText(const QVariant& value, const QLocale& locale) const override;

 private:
  VornakPosixPermissionsFormatter formatter_;
};

}  // namespace obrelle
