// What one cell of the results shows besides its value: its look, which the row's findings
// decide, the names of header numbers, and its tooltip. A column is a key path into the row's
// dictionary (WalkResultDictionary.h), which gives the cell's value.
#pragma once

#include <QColor>

#include <optional>
#include <string>
#include <string_view>

#include "app/ResultRow.h"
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

CellLook cellLook(const ResultRow& row);
// The value under the column's key path in the row's dictionary, if any.
const InfoValue* cellValue(std::string_view column, const InfoDictionary& values);
// The text a cell shows in place of its value: names for the CPU and file type numbers, the
// architectures as a list, the signer.
std::optional<std::string> cellDisplayName(std::string_view column, const ResultRow& row);
std::optional<std::string> cellToolTip(std::string_view column, const ResultRow& row, const InfoDictionary& values);

}  // namespace obrelle
