#include "app/PathDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

#include "app/PathElision.h"

namespace obrelle {

namespace {

const QStyle& styleOf(const QStyleOptionViewItem& option) {
  return option.widget ? *option.widget->style() : *QApplication::style();
}

}  // namespace

QString PathDelegate::shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  const QStyle& style = styleOf(cell);
  // The style leaves this margin on each side of the text.
  const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
  const QRect text = style.subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget);
  return elidedPath(cell.text, cell.fontMetrics, text.width() - 2 * margin);
}

void PathDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  cell.text = shownText(option, index);
  styleOf(cell).drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
}

bool PathDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
  if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip)
    return IconRowDelegate::helpEvent(event, view, option, index);
  const QString whole = index.data(Qt::DisplayRole).toString();
  if (shownText(option, index) == whole) return IconRowDelegate::helpEvent(event, view, option, index);
  const QString more = index.data(Qt::ToolTipRole).toString();
  QToolTip::showText(event->globalPos(), more.isEmpty() ? whole : whole + QLatin1Char('\n') + more, view);
  return true;
}

}  // namespace obrelle
