// Rows as high as a row with a severity icon, whatever the row holds: the outline's rows have
// one height, taken from its first row, and a first row without an icon would clip the icons
// of every row after it.
#pragma once

#include <QStyledItemDelegate>

namespace obrelle {

class IconRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace obrelle
