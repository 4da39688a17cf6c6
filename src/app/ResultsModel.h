// The results outline's model: the result shown, as a tree of items. The top rows are the
// result's files, the main executable first and the others in the order of their names;
// under each, its libraries.
#pragma once

#include <QStringList>

#include <string>

#include "analysis/ShownWalk.h"
#include "app/ResultItem.h"
#include "app/TreeItemModel.h"

namespace obrelle {

class ResultsModel : public TreeItemModel<ResultItem> {
  Q_OBJECT

 public:
  // identifiers are key paths into the rows' dictionaries, one per column; titles are their
  // headers.
  ResultsModel(const QStringList& identifiers, QStringList titles, QObject* parent = nullptr);

  // None shows nothing. mainExecutable is the shown key of the file inspected first.
  void setResult(ShownWalkRef result, const std::string& mainExecutable = {});
  const ShownWalkRef& result() const { return result_; }

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The item of an index of this model, or of a proxy model over it; null for any other.
  static const ResultItem* itemOf(const QModelIndex& index);

 private:
  ShownWalkRef result_;
};

}  // namespace obrelle
