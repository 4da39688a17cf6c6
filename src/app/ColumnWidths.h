// The results outline's column widths, fitted to what the rows show.
#pragma once

class QTreeView;

namespace obrelle {

// Each column but the first (the paths, which take what the others leave) as wide as its
// widest text, measured over the view's rows, closed ones too, so opening one does not cut a
// value off. The column at installNamesColumn at most a sixth of the view, cut in the middle
// beyond. Thousands of rows are measured on their first rows only: their values are of the
// same kinds.
void fitColumnsToContents(QTreeView& view, int installNamesColumn);

}  // namespace obrelle
