#include "app/IconRowDelegate.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

namespace obrelle {

QSize IconRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QSize own = QStyledItemDelegate::sizeHint(option, index);
  // The cell as the style lays it out with an icon of the view's icon size beside its text.
  QStyleOptionViewItem withIcon = option;
  initStyleOption(&withIcon, index);
  withIcon.features |= QStyleOptionViewItem::HasDecoration;
  withIcon.decorationSize = option.decorationSize;
  const QWidget* widget = option.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  const QSize iconRow = style->sizeFromContents(QStyle::CT_ItemViewItem, &withIcon, QSize(), widget);
  return {own.width(), std::max(own.height(), iconRow.height())};
}

}  // namespace obrelle
