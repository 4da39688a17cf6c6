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
    : QAbstractItemModel(parent), titles_(std::move(titles)), root_(std::make_unique<ResultItem>()) {
  for (const QString& identifier : identifiers) identifiers_.push_back(identifier.toStdString());
}

ResultsModel::~ResultsModel() = default;

// The tree is made before the reset begins: a result that is not made of records leaves the
// one shown as it is.
void ResultsModel::setResult(InfoDictionaryRef result, const std::string& mainExecutable) {
  std::unique_ptr<ResultItem> root = treeOf(result, mainExecutable);
  beginResetModel();
  result_ = std::move(result);
  root_ = std::move(root);
  endResetModel();
}

const ResultItem* ResultsModel::itemAt(const QModelIndex& parent) const {
  return parent.isValid() ? static_cast<const ResultItem*>(parent.internalPointer()) : root_.get();
}

QModelIndex ResultsModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent)) return {};
  return createIndex(row, column, itemAt(parent)->child(row));
}

QModelIndex ResultsModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const ResultItem* parent = itemAt(child)->parent();
  if (parent == nullptr || parent == root_.get()) return {};
  return createIndex(parent->row(), 0, parent);
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return itemAt(parent)->childCount();
}

int ResultsModel::columnCount(const QModelIndex&) const { return static_cast<int>(identifiers_.size()); }

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const InfoDictionary& item = *itemAt(index)->record();
  return resultCellData(item, item, identifierOfColumn(index.column()), index.column() == 0, role);
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return section < titles_.size() ? titles_.at(section) : QString();
  if (role == Qt::ToolTipRole) return QString::fromStdString(identifierOfColumn(section));
  return {};
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const {
  // Display only: nothing is edited in place.
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

int ResultsModel::columnWithIdentifier(const std::string& identifier) const {
  for (std::size_t i = 0; i < identifiers_.size(); ++i)
    if (identifiers_[i] == identifier) return static_cast<int>(i);
  return -1;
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
