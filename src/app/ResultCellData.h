// What a cell of a row of the results answers for each role, the same in the outline and in
// the tree: its value or the name of its value, the severity's icon in the first column, the
// tooltip, the colours and the font that the row's findings decide.
#pragma once

#include <QVariant>

#include <string>

#include "foundation/InfoValue.h"

namespace obrelle {

// values gives the cell's value and tooltip; look, the row's findings, its icon and colours.
QVariant resultCellData(const InfoDictionary& values, const InfoDictionary& look, const std::string& column,
                        bool firstColumn, int role);

}  // namespace obrelle
