// The results outline's and the tree's column widths, fitted to what the rows show and to
// the view's width.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QTreeView;
class QWidget;

namespace obrelle {

// Each column but the first (the paths, which take what the others leave) as wide as its
// widest text, measured over the view's rows, closed ones too, so opening one does not cut a
// value off. The install names' column at most a sixth of the view, cut in the middle beyond.
// The paths' room counts the indentation of the deepest row, so a name stays in sight at any
// depth of the Tree. When the columns leave the paths too little room for their file names, the widest columns
// are narrowed first, down to their titles; when even that is too wide, the paths keep their
// room and the view scrolls sideways. Thousands of rows are measured on their first rows
// only: their values are of the same kinds. The fitter is the view's child.
class ColumnFitter : public QObject {
 public:
  // installNamesColumn answers the column of the install names, or -1.
  ColumnFitter(QTreeView& view, std::function<int()> installNamesColumn);

  // Measures the rows again and fits the columns; called when the rows change. A change of
  // the view's width fits them again from the last measure.
  void fitToContents();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layOut();

  QTreeView& view_;
  // Kept, not asked of the view: its viewport's last events come while the view is being
  // destroyed, when it is no longer a view to ask.
  QWidget* viewport_;
  std::function<int()> installNamesColumn_;
  std::vector<int> wanted_;       // each column's width for its widest text
  std::vector<int> titleWidths_;  // each column's width for its title
  int pathNameNeed_ = 0;          // the paths' width for their file names
  int pathIndent_ = 0;            // the deepest row's indentation and its icon
};

}  // namespace obrelle
