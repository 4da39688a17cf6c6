// The Symbols view's model: one file's imports, grouped by the library each is bound to, and
// its exports; or what one loader imports from one library. Imports that the check did not
// find carry their severity. The model owns its rows; C++ names are shown as declarations.
#pragma once

#include <QAbstractItemModel>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/ShownWalk.h"
#include "foundation/Records.h"

namespace obrelle {

class SymbolsModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum Column { SymbolColumn, WhereColumn, ColumnCount };
  // What the filter matches a row by: its name as shown and, for a C++ name, as the file
  // holds it, which is how the loader's messages name it ("__ZN...").
  static constexpr int FilterRole = Qt::UserRole + 1;

  explicit SymbolsModel(QObject* parent = nullptr);
  ~SymbolsModel() override;

  // The imports and exports of the file at path (the record is its result's, for the imports
  // that were not found); a file whose symbols cannot be read shows why in one row.
  void showFile(const std::string& path, const WalkedFile* file, const ShownWalk& walk);
  // What the file at loaderPath imports from the library it lists as installName, and what the
  // library, found at libraryPath (none: not found), exports.
  void showImportsFrom(const std::string& loaderPath, const std::string& installName, const WalkedFile* file,
                       const ShownWalk& walk, const std::string& libraryPath = {});
  void clear();

  // The raw name of a symbol row; empty for a group row.
  std::string rawNameOf(const QModelIndex& index) const;
  Severity severityOf(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct Item;
  void load(const std::string& path, const std::optional<std::string>& onlyLibrary, const WalkedFile* file,
            const ShownWalk& walk, const std::string& libraryPath = {});
  const Item* itemOf(const QModelIndex& index) const;

  std::unique_ptr<Item> root_;
};

}  // namespace obrelle
