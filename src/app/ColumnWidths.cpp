#include "app/ColumnWidths.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace obrelle {

namespace {

constexpr int kMostRowsMeasured = 2000;

// The texts each column shows on the first rows.
std::vector<QSet<QString>> shownTexts(const QTreeView& view) {
  const QAbstractItemModel& model = *view.model();
  const int columns = model.columnCount();
  std::vector<QSet<QString>> texts(static_cast<std::size_t>(columns));
  auto measure = [&](const QModelIndex& parent, int row) {
    for (int column = 1; column < columns; ++column) {
      const QModelIndex index = model.index(row, column, parent);
      const auto* delegate = qobject_cast<const QStyledItemDelegate*>(view.itemDelegateForIndex(index));
      texts[static_cast<std::size_t>(column)].insert(delegate ? delegate->displayText(index.data(), QLocale())
                                                              : index.data().toString());
    }
  };
  int measured = 0;
  const int files = model.rowCount();
  for (int row = 0; row < files && measured < kMostRowsMeasured; ++row, ++measured) {
    measure(QModelIndex(), row);
    const QModelIndex file = model.index(row, 0);
    const int libraries = model.rowCount(file);
    for (int i = 0; i < libraries && measured < kMostRowsMeasured; ++i, ++measured) measure(file, i);
  }
  return texts;
}

}  // namespace

void fitColumnsToContents(QTreeView& view, int installNamesColumn) {
  QHeaderView* header = view.header();
  QFont font = view.font();
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);  // the rows' small size
  const QFontMetrics metrics(font);
  const QFontMetrics headerMetrics(header->font());
  const int padding = 3 * view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 12;
  const std::vector<QSet<QString>> texts = shownTexts(view);
  const QAbstractItemModel& model = *view.model();
  for (int column = 1; column < model.columnCount(); ++column) {
    int width = headerMetrics.horizontalAdvance(model.headerData(column, Qt::Horizontal).toString()) + 8;
    for (const QString& text : texts[static_cast<std::size_t>(column)])
      width = std::max(width, metrics.horizontalAdvance(text));
    width += padding;
    if (column == installNamesColumn) width = std::min(width, std::max(120, view.viewport()->width() / 6));
    header->resizeSection(column, width);
  }
}

}  // namespace obrelle
