// The Symbols view beside the details pane: a filter field over the Symbols model's tree.
#pragma once

#include <QWidget>

#include <string>

#include "analysis/ShownWalk.h"

class QLineEdit;
class QSortFilterProxyModel;
class QTreeView;

namespace obrelle {

class SymbolsModel;

class SymbolsView : public QWidget {
  Q_OBJECT

 public:
  explicit SymbolsView(QWidget* parent = nullptr);

  void showFile(const std::string& path, const WalkedFile* file, const ShownWalk& walk);
  void showImportsFrom(const std::string& loaderPath, const std::string& installName, const WalkedFile* file,
                       const ShownWalk& walk, const std::string& libraryPath = {});
  void clear();

  SymbolsModel* model() const { return model_; }
  QSortFilterProxyModel* filter() const { return filter_; }
  QLineEdit* filterField() const { return filterField_; }
  QTreeView* tree() const { return tree_; }

 private:
  void opened();

  SymbolsModel* model_;
  QSortFilterProxyModel* filter_;
  QLineEdit* filterField_;
  QTreeView* tree_;
};

}  // namespace obrelle
