#include "app/MasterOutlineModel.h"

#include <QApplication>
#include <QBrush>
#include <QDateTime>
#include <QFont>

#include "app/DisplayString.h"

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

}  // namespace

MasterOutlineModel::MasterOutlineModel(Controller& controller, const QAbstractItemView* view,
                                       const QStringList& identifiers, QStringList titles, QObject* parent)
    : QAbstractItemModel(parent), controller_(controller), view_(view), titles_(std::move(titles)) {
  for (const QString& identifier : identifiers) identifiers_.push_back(identifier.toStdString());
}

QModelIndex MasterOutlineModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent)) return {};
  const InfoDictionaryRef child = controller_.outlineViewChildOfItem(view_, row, itemOf(parent));
  return createIndex(row, column, child.get());
}

QModelIndex MasterOutlineModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const auto found = parentRows_.find(itemOf(child));
  if (found == parentRows_.end()) return {};
  const InfoDictionaryRef record = controller_.outlineViewChildOfItem(view_, found->second, nullptr);
  return createIndex(found->second, 0, record.get());
}

int MasterOutlineModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return controller_.outlineViewNumberOfChildrenOfItem(view_, itemOf(parent));
}

int MasterOutlineModel::columnCount(const QModelIndex&) const { return static_cast<int>(identifiers_.size()); }

bool MasterOutlineModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return rowCount(parent) > 0;
  if (parent.column() > 0) return false;
  return controller_.outlineViewIsItemExpandable(view_, itemOf(parent));
}

OutlineCell MasterOutlineModel::cellFor(const QModelIndex& index) const {
  OutlineCell cell;
  controller_.outlineViewWillDisplayCell(view_, cell, identifierOfColumn(index.column()), *itemOf(index));
  return cell;
}

QVariant MasterOutlineModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const InfoDictionary& item = *itemOf(index);
  const std::string& column = identifierOfColumn(index.column());
  switch (role) {
    case Qt::DisplayRole:
      if (const auto name = controller_.outlineViewDisplayNameForTableColumn(view_, column, item))
        return QString::fromStdString(*name);
      return variantOf(controller_.outlineViewObjectValueForTableColumn(view_, column, item));
    case Qt::DecorationRole:
      // The severity stays in sight on a selected row, whose colours the selection covers.
      if (index.column() != 0) return {};
      if (const Severity severity = controller_.outlineViewSeverityOfItem(view_, item); severity != Severity::None)
        return iconForSeverity(severity);
      return {};
    case Qt::ToolTipRole: {
      const auto tip = controller_.outlineViewToolTipForCell(view_, cellFor(index), column, item);
      return tip ? QVariant(QString::fromStdString(*tip)) : QVariant();
    }
    case Qt::BackgroundRole: {
      const OutlineCell cell = cellFor(index);
      return cell.drawsBackground ? QVariant(QBrush(cell.backgroundColor)) : QVariant();
    }
    case Qt::ForegroundRole: {
      const OutlineCell cell = cellFor(index);
      return cell.textColor ? QVariant(QBrush(*cell.textColor)) : QVariant();
    }
    case Qt::FontRole: {
      if (cellFor(index).controlSize != OutlineCell::ControlSize::Small) return {};
      // A small control's text is about 11/13 of the regular size.
      QFont font = QApplication::font();
      if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
      return font;
    }
    default:
      return {};
  }
}

QVariant MasterOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return section < titles_.size() ? titles_.at(section) : QString();
  if (role == Qt::ToolTipRole) return QString::fromStdString(identifierOfColumn(section));
  return {};
}

Qt::ItemFlags MasterOutlineModel::flags(const QModelIndex& index) const {
  // Display only: nothing is edited in place.
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

int MasterOutlineModel::columnWithIdentifier(const std::string& identifier) const {
  for (std::size_t i = 0; i < identifiers_.size(); ++i)
    if (identifiers_[i] == identifier) return static_cast<int>(i);
  return -1;
}

void MasterOutlineModel::beginReload() { beginResetModel(); }

void MasterOutlineModel::endReload() {
  parentRows_.clear();
  struct EndReset {
    MasterOutlineModel* model;
    ~EndReset() { model->endResetModel(); }
  } endReset{this};
  const int files = controller_.outlineViewNumberOfChildrenOfItem(view_, nullptr);
  for (int row = 0; row < files; ++row) {
    const InfoDictionaryRef record = controller_.outlineViewChildOfItem(view_, row, nullptr);
    const int libraries = controller_.outlineViewNumberOfChildrenOfItem(view_, record.get());
    for (int i = 0; i < libraries; ++i)
      parentRows_.emplace(controller_.outlineViewChildOfItem(view_, i, record.get()).get(), row);
  }
}

}  // namespace obrelle
