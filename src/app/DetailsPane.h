// The pane under the results: the details of the current row and, in a tab beside them, its
// symbols. The pane owns both views, keeps the tab chosen between runs, and reads a row's
// symbols only while their tab is shown, since they are read from the file itself.
#pragma once

#include <QTabWidget>

#include "app/DetailsView.h"

namespace obrelle {

class SymbolsView;

class DetailsPane : public QTabWidget {
  Q_OBJECT

 public:
  // Takes details, the window description's pane, as its first tab.
  explicit DetailsPane(DetailsView* details, QWidget* parent = nullptr);

  void showRow(const DetailsView::Row& row);

  DetailsView* details() const { return details_; }
  SymbolsView* symbols() const { return symbols_; }
  bool symbolsShown() const;

 signals:
  // The Symbols tab was chosen: the current row's symbols are to be shown.
  void symbolsWanted();

 private:
  void showSymbols(const DetailsView::Row& row);

  DetailsView* details_;
  SymbolsView* symbols_;
};

}  // namespace obrelle
