// The results outline's model: the result shown, as a tree of items. The top rows are the
// result's files, the main executable first and the others in the order of their names;
// under each, its library entries.
#pragma once

#include <QStringList>

#include <string>

#include "app/ResultItem.h"
#include "app/TreeItemModel.h"
#include "foundation/InfoValue.h"

namespace obrelle {

class ResultsModel : public TreeItemModel<ResultItem> {
  Q_OBJECT

 public:
  // identifiers are key paths into the records, one per column; titles are their headers.
  ResultsModel(const QStringList& identifiers, QStringList titles, QObject* parent = nullptr);

  // Every entry of result must be a record, and every entry of a record's "libraries" too;
  // none shows nothing. mainExecutable is the key of the file inspected first.
  void setResult(InfoDictionaryRef result, const std::string& mainExecutable = {});
  const InfoDictionaryRef& result() const { return result_; }

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The item of an index of this model, or of a proxy model over it; null for any other.
  static const ResultItem* itemOf(const QModelIndex& index);
  static const InfoDictionary* recordOf(const QModelIndex& index);

 private:
  InfoDictionaryRef result_;
};

}  // namespace obrelle
