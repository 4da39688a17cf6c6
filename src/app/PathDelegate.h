// The path column of the outline and the Tree view: the path cut in its folder part only, so
// the file name is never cut, and the whole path in the tooltip when it was cut. Rows as high
// as a row with a severity icon, as in the other columns.
#pragma once

#include "app/IconRowDelegate.h"

namespace obrelle {

class PathDelegate : public IconRowDelegate {
  Q_OBJECT

 public:
  using IconRowDelegate::IconRowDelegate;

  // The text the cell shows in option's rectangle.
  QString shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
};

}  // namespace obrelle
