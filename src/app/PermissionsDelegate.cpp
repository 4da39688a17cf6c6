#include "app/PermissionsDelegate.h"

#include <optional>

namespace obrelle {

namespace {

// The model's value back as the record held it; only numbers matter to the formatter.
std::optional<InfoValue> infoValueOf(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return InfoValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
      return InfoValue::integer(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
      return InfoValue::unsignedInteger(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return InfoValue::real(value.toDouble());
    default:
      break;
  }
  if (!value.isValid()) return std::nullopt;
  return InfoValue(value.toString().toStdString());
}

}  // namespace

QString PermissionsDelegate::displayText(const QVariant& value, const QLocale&) const {
  const std::optional<InfoValue> info = infoValueOf(value);
  return QString::fromStdString(formatter_.stringForObjectValue(info ? &*info : nullptr));
}

}  // namespace obrelle
