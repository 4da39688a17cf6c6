#include "app/ResultsModel.h"

#include <QAbstractProxyModel>

#include <algorithm>

#include "app/ResultCellData.h"
#include "foundation/String+CompareLastPathComponent.h"

namespace obrelle {

namespace {

// The files of a result as top rows, the main executable first, as the walk met it. The others'
// files with the same name stand next to each other in the order of their full paths, so the
// outline looks the same every time it shows the same result.
std::unique_ptr<ResultItem> treeOf(const ShownWalkRef& result, const std::string& mainExecutable) {
  auto root = std::make_unique<ResultItem>();
  if (!result) return root;
  std::vector<const std::pair<const std::string, WalkedFile>*> files;
  files.reserve(result->files().size());
  for (const auto& entry : result->files()) files.push_back(&entry);
  std::stable_sort(files.begin(), files.end(), [&](const auto* a, const auto* b) {
    if ((a->first == mainExecutable) != (b->first == mainExecutable)) return a->first == mainExecutable;
    return compareLastPathComponent(a->first, b->first) < 0;
  });
  for (const auto* file : files) root->appendChild(file->first, *result, file->second).appendLibraries();
  return root;
}

}  // namespace

ResultsModel::ResultsModel(const QStringList& identifiers, QStringList titles, QObject* parent)
    : TreeItemModel(identifiers, std::move(titles), parent) {}

void ResultsModel::setResult(ShownWalkRef result, const std::string& mainExecutable) {
  // The rows of the result shown before point into it: it goes after them.
  const ShownWalkRef before = std::move(result_);
  result_ = std::move(result);
  setRoot(treeOf(result_, mainExecutable));
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const ResultItem& item = *itemAt(index);
  return resultCellData(
      item.resultRow(), [&item]() -> const InfoDictionary& { return item.values(); },
      identifierOfColumn(index.column()), index.column() == 0, role);
}

const ResultItem* ResultsModel::itemOf(const QModelIndex& index) {
  QModelIndex source = index;
  while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
    source = proxy->mapToSource(source);
  if (!source.isValid() || qobject_cast<const ResultsModel*>(source.model()) == nullptr) return nullptr;
  return static_cast<const ResultItem*>(source.internalPointer());
}

}  // namespace obrelle
