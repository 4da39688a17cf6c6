// What a cell of a row of the results answers for each role, the same in the outline and in
// the tree: its value or the name of its value, the severity's icon in the first column, the
// tooltip, the colours and the font that the row's findings decide.
#pragma once

#include <QVariant>

#include <functional>
#include <string>

#include "app/ResultRow.h"
#include "foundation/InfoValue.h"

namespace obrelle {

// row gives the cell's look and most of its tooltip; values, the row's dictionary, made only
// when a role asks for it, its value and the tooltips of its raw fields.
QVariant resultCellData(const ResultRow& row, const std::function<const InfoDictionary&()>& values,
                        const std::string& column, bool firstColumn, int role);

}  // namespace obrelle
