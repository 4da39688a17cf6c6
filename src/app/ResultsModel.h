// The results outline's model: the result shown, as a tree of items. The top rows are the
// result's files, the main executable first and the others in the order of their names;
// under each, its library entries.
#pragma once

#include <QAbstractItemModel>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "app/ResultItem.h"
#include "foundation/InfoValue.h"

namespace obrelle {

class ResultsModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // identifiers are key paths into the records, one per column; titles are their headers.
  ResultsModel(const QStringList& identifiers, QStringList titles, QObject* parent = nullptr);
  ~ResultsModel() override;

  // Every entry of result must be a record, and every entry of a record's "libraries" too;
  // none shows nothing. mainExecutable is the key of the file inspected first.
  void setResult(InfoDictionaryRef result, const std::string& mainExecutable = {});
  const InfoDictionaryRef& result() const { return result_; }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The column whose identifier is this key path, or -1.
  int columnWithIdentifier(const std::string& identifier) const;
  const std::string& identifierOfColumn(int column) const { return identifiers_.at(static_cast<std::size_t>(column)); }

  // The item of an index of this model, or of a proxy model over it; null for any other.
  static const ResultItem* itemOf(const QModelIndex& index);
  static const InfoDictionary* recordOf(const QModelIndex& index);

 private:
  const ResultItem* itemAt(const QModelIndex& index) const;

  std::vector<std::string> identifiers_;
  QStringList titles_;
  InfoDictionaryRef result_;
  std::unique_ptr<ResultItem> root_;
};

}  // namespace obrelle
