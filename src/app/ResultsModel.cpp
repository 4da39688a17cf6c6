#include "app/ResultsModel.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QFont>

#include <algorithm>

#include "app/DisplayString.h"
#include "app/ResultCell.h"
#include "app/Severity.h"
#include "foundation/Exception.h"
#include "foundation/String+CompareLastPathComponent.h"

namespace obrelle {

namespace {

QVariant variantOf(const InfoValue* value) {
  if (value == nullptr) return {};
  switch (value->kind()) {
    case InfoValue::Kind::String:
      return displayString(*value->string());
    case InfoValue::Kind::Number: {
      const InfoNumber& number = *value->number();
      if (const auto* i = std::get_if<std::int64_t>(&number.value)) return QVariant::fromValue<qlonglong>(*i);
      if (const auto* u = std::get_if<std::uint64_t>(&number.value)) return QVariant::fromValue<qulonglong>(*u);
      return number.asDouble();
    }
    case InfoValue::Kind::Boolean:
      return *value->boolean();
    case InfoValue::Kind::Date: {
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(value->date()->time_since_epoch());
      return QDateTime::fromMSecsSinceEpoch(since.count(), Qt::UTC);
    }
    case InfoValue::Kind::Array:
    case InfoValue::Kind::Dictionary:
      return QString::fromStdString(value->description());
  }
  return {};
}

// The files of a result as top rows. Files with the same name stand next to each other in the
// order of their full paths, so the outline looks the same every time it shows the same result.
std::unique_ptr<ResultItem> treeOf(const InfoDictionaryRef& result) {
  auto root = std::make_unique<ResultItem>();
  if (!result) return root;
  std::vector<std::string> keys;
  for (const auto& entry : *result) {
    OBRELLE_PARAMETER_ASSERT(entry.second.isDictionary());
    keys.push_back(entry.first);
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const std::string& a, const std::string& b) { return compareLastPathComponent(a, b) < 0; });
  for (std::string& key : keys) {
    InfoDictionaryRef record = result->dictionaryForKey(key);
    root->appendChild(std::move(key), std::move(record)).appendLibraries();
  }
  return root;
}

QVariant smallFont() {
  // A small control's text is about 11/13 of the regular size.
  QFont font = QApplication::font();
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
  return font;
}

}  // namespace

ResultsModel::ResultsModel(const QStringList& identifiers, QStringList titles, QObject* parent)
    : QAbstractItemModel(parent), titles_(std::move(titles)), root_(std::make_unique<ResultItem>()) {
  for (const QString& identifier : identifiers) identifiers_.push_back(identifier.toStdString());
}

ResultsModel::~ResultsModel() = default;

// The tree is made before the reset begins: a result that is not made of records leaves the
// one shown as it is.
void ResultsModel::setResult(InfoDictionaryRef result) {
  std::unique_ptr<ResultItem> root = treeOf(result);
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
  const std::string& column = identifierOfColumn(index.column());
  switch (role) {
    case Qt::DisplayRole:
      if (const auto name = cellDisplayName(column, item)) return QString::fromStdString(*name);
      return variantOf(cellValue(column, item));
    case Qt::DecorationRole:
      // The severity stays in sight on a selected row, whose colours the selection covers.
      if (index.column() != 0) return {};
      if (const Severity severity = severityOfItem(item); severity != Severity::None) return iconForSeverity(severity);
      return {};
    case Qt::ToolTipRole: {
      const auto tip = cellToolTip(column, item);
      return tip ? QVariant(QString::fromStdString(*tip)) : QVariant();
    }
    case Qt::BackgroundRole: {
      const CellLook cell = cellLook(item);
      return cell.drawsBackground ? QVariant(QBrush(cell.backgroundColor)) : QVariant();
    }
    case Qt::ForegroundRole: {
      const CellLook cell = cellLook(item);
      return cell.textColor ? QVariant(QBrush(*cell.textColor)) : QVariant();
    }
    case Qt::FontRole:
      return cellLook(item).controlSize == CellLook::ControlSize::Small ? smallFont() : QVariant();
    default:
      return {};
  }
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
