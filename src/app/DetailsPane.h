// The pane under the results: the details of the current row, from the pane's description
// (resources/DetailsPane.ui), and, in a tab beside them, its symbols. The pane owns both
// views, keeps the tab chosen between runs, and reads a row's symbols only while their tab is
// shown, since they are read from the file itself.
#pragma once

#include <QTabWidget>

#include <functional>
#include <string>

#include "app/DetailsView.h"

namespace obrelle {

class SymbolsView;

class DetailsPane : public QTabWidget {
  Q_OBJECT

 public:
  explicit DetailsPane(QWidget* parent = nullptr);

  void showRow(const DetailsView::Row& row);

  DetailsView* details() const { return details_; }
  SymbolsView* symbols() const { return symbols_; }
  bool symbolsShown() const;
  // Where the file that a result names as path is read; by default, there. The files of an
  // archive are read at their unpacked copies.
  void setFileLocation(std::function<std::string(const std::string& path)> location) {
    location_ = std::move(location);
  }

 signals:
  // The Symbols tab was chosen: the current row's symbols are to be shown.
  void symbolsWanted();

 private:
  void showSymbols(const DetailsView::Row& row);

  DetailsView* details_;
  SymbolsView* symbols_;
  std::function<std::string(const std::string&)> location_ = [](const std::string& path) { return path; };
};

}  // namespace obrelle
