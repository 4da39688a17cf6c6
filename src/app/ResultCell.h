// What one cell of the results shows besides its value: its look, which the row's findings
// decide, the names of header numbers, and its tooltip. A column is a key path into a row's
// record.
#pragma once

#include <QColor>

#include <optional>
#include <string>
#include <string_view>

#include "foundation/InfoValue.h"

namespace obrelle {

struct CellLook {
  enum class ControlSize { Regular, Small };
  ControlSize controlSize = ControlSize::Regular;
  bool drawsBackground = false;
  QColor backgroundColor;
  std::optional<QColor> textColor;  // none: the view's own text colour
  // A system library that nothing checked (no system root): no finding about the file but
  // that, shown apart from the findings, in italics and without a severity's icon.
  bool notChecked = false;
};

CellLook cellLook(const InfoDictionary& item);
// The value under the column's key path, if any.
const InfoValue* cellValue(std::string_view column, const InfoDictionary& item);
// The text a cell shows in place of its value: names for the CPU and file type numbers, the
// architectures as a list.
std::optional<std::string> cellDisplayName(std::string_view column, const InfoDictionary& item);
std::optional<std::string> cellToolTip(std::string_view column, const InfoDictionary& item);

}  // namespace obrelle
