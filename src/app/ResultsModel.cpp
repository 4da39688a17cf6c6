#include "app/ResultsModel.h"

#include <QAbstractProxyModel>

#include <algorithm>

#include "app/ResultCellData.h"
#include "foundation/Exception.h"
#include "foundation/String+CompareLastPathComponent.h"

namespace obrelle {

namespace {

// The files of a result as top rows, the main executable first, as the walk met it. The others'
// files with the same name stand next to each other in the order of their full paths, so the
// outline looks the same every time it shows the same result.
std::unique_ptr<ResultItem> treeOf(const InfoDictionaryRef& result, const std::string& mainExecutable) {
  auto root = std::make_unique<ResultItem>();
  if (!result) return root;
  std::vector<std::string> keys;
  for (const auto& entry : *result) {
    OBRELLE_PARAMETER_ASSERT(entry.second.isDictionary());
    keys.push_back(entry.first);
  }
  std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
    if ((a == mainExecutable) != (b == mainExecutable)) return a == mainExecutable;
    return compareLastPathComponent(a, b) < 0;
  });
  for (std::string& key : keys) {
    InfoDictionaryRef record = result->dictionaryForKey(key);
    root->appendChild(std::move(key), std::move(record)).appendLibraries();
  }
  return root;
}

}  // namespace

ResultsModel::ResultsModel(const QStringList& identifiers, QStringList titles, QObject* parent)
    : TreeItemModel(identifiers, std::move(titles), parent) {}

void ResultsModel::setResult(InfoDictionaryRef result, const std::string& mainExecutable) {
  std::unique_ptr<ResultItem> root = treeOf(result, mainExecutable);
  result_ = std::move(result);
  setRoot(std::move(root));
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const InfoDictionary& item = *itemAt(index)->record();
  return resultCellData(item, item, identifierOfColumn(index.column()), index.column() == 0, role);
}

const ResultItem* ResultsModel::itemOf(const QModelIndex& index) {
  QModelIndex source = index;
  while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
    source = proxy->mapToSource(source);
  if (!source.isValid() || qobject_cast<const ResultsModel*>(source.model()) == nullptr) return nullptr;
  return static_cast<const ResultItem*>(source.internalPointer());
}

const InfoDictionary* ResultsModel::recordOf(const QModelIndex& index) {
  const ResultItem* item = itemOf(index);
  return item ? item->record().get() : nullptr;
}

}  // namespace obrelle
