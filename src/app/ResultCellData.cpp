#include "app/ResultCellData.h"

#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QFont>

#include "app/DisplayString.h"
#include "app/ResultCell.h"
#include "app/Severity.h"

namespace obrelle {

namespace {

QVariant variantOf(const InfoValue* value) {
  if (value == nullptr) return {};
  switch (value->kind()) {
    case InfoValue::Kind::String:
      return displayString(*value->string());
    case InfoValue::Kind::Number: {
      const InfoNumber& number = *value->number();
      if (const auto* i = std::get_if<std::int64_t>(&number.value)) return QVariant::fromValue<qlonglong>(*i);
      if (const auto* u = std::get_if<std::uint64_t>(&number.value)) return QVariant::fromValue<qulonglong>(*u);
      return number.asDouble();
    }
    case InfoValue::Kind::Boolean:
      return *value->boolean();
    case InfoValue::Kind::Date: {
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(value->date()->time_since_epoch());
      return QDateTime::fromMSecsSinceEpoch(since.count(), Qt::UTC);
    }
    case InfoValue::Kind::Array:
    case InfoValue::Kind::Dictionary:
      return QString::fromStdString(value->description());
  }
  return {};
}

QFont smallFont() {
  // A small control's text is about 11/13 of the regular size.
  QFont font = QApplication::font();
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
  return font;
}

}  // namespace

QVariant resultCellData(const ResultRow& row, const std::function<const InfoDictionary&()>& values,
                        const std::string& column, bool firstColumn, int role) {
  switch (role) {
    case Qt::DisplayRole:
      if (const auto name = cellDisplayName(column, row)) return QString::fromStdString(*name);
      return variantOf(cellValue(column, values()));
    case Qt::DecorationRole:
      // The severity stays in sight on a selected row, whose colours the selection covers.
      if (!firstColumn || cellLook(row).notChecked) return {};
      if (const Severity severity = row.severity(); severity != Severity::None) return iconForSeverity(severity);
      return {};
    case Qt::ToolTipRole: {
      const auto tip = cellToolTip(column, row, values());
      return tip ? QVariant(QString::fromStdString(*tip)) : QVariant();
    }
    case Qt::BackgroundRole: {
      const CellLook cell = cellLook(row);
      return cell.drawsBackground ? QVariant(QBrush(cell.backgroundColor)) : QVariant();
    }
    case Qt::ForegroundRole: {
      const CellLook cell = cellLook(row);
      return cell.textColor ? QVariant(QBrush(*cell.textColor)) : QVariant();
    }
    case Qt::FontRole: {
      const CellLook cell = cellLook(row);
      if (cell.controlSize != CellLook::ControlSize::Small && !cell.notChecked) return {};
      QFont font = cell.controlSize == CellLook::ControlSize::Small ? smallFont() : QApplication::font();
      font.setItalic(cell.notChecked);
      return font;
    }
    default:
      return {};
  }
}

}  // namespace obrelle
