#include "app/ColumnWidths.h"

#include <QEvent>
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

// How many levels the deepest row stands below the top rows: 1 for the outline's library rows,
// any number in the Tree.
int deepestLevel(const QAbstractItemModel& model) {
  int deepest = 0;
  std::vector<std::pair<QModelIndex, int>> pending{{QModelIndex(), -1}};
  while (!pending.empty()) {
    const auto [parent, level] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, level);
    for (int row = model.rowCount(parent); row-- > 0;) pending.emplace_back(model.index(row, 0, parent), level + 1);
  }
  return deepest;
}

// What the path column needs to show the file names of the first rows whole (their folders
// are cut in the middle first), besides the indentation of the deepest row and the icon.
int pathNameNeed(const QTreeView& view, const QFontMetrics& metrics, int padding) {
  const QAbstractItemModel& model = *view.model();
  int widest = 0;
  int measured = 0;
  auto measure = [&](const QModelIndex& index) {
    widest = std::max(widest, metrics.horizontalAdvance(index.data().toString().section('/', -1)));
  };
  const int files = model.rowCount();
  for (int row = 0; row < files && measured < kMostRowsMeasured; ++row, ++measured) {
    const QModelIndex file = model.index(row, 0);
    measure(file);
    const int libraries = model.rowCount(file);
    for (int i = 0; i < libraries && measured < kMostRowsMeasured; ++i, ++measured) measure(model.index(i, 0, file));
  }
  // A folder's cut start ("/…/").
  return widest + metrics.horizontalAdvance(QStringLiteral("/…/")) + padding;
}

// Narrows the widest columns first, down to their headers' widths, until they fit in room: a
// value cut at its end is whole in its tooltip, while a path column squeezed to nothing shows
// no file at all.
void narrowToFit(std::vector<int>& widths, const std::vector<int>& titleWidths, int room) {
  auto total = [&](int cap) {
    int sum = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) sum += std::min(widths[i], std::max(cap, titleWidths[i]));
    return sum;
  };
  int widest = 0;
  for (const int width : widths) widest = std::max(widest, width);
  if (total(widest) <= room) return;
  int low = 0;  // the largest cap that fits, found by halving
  int high = widest;
  while (low < high) {
    const int middle = (low + high + 1) / 2;
    if (total(middle) <= room)
      low = middle;
    else
      high = middle - 1;
  }
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::min(widths[i], std::max(low, titleWidths[i]));
}

// The rows' font: smaller than the view's.
QFont rowFont(const QTreeView& view) {
  QFont font = view.font();
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
  return font;
}

}  // namespace

ColumnFitter::ColumnFitter(QTreeView& view, std::function<int()> installNamesColumn)
    : QObject(&view), view_(view), viewport_(view.viewport()), installNamesColumn_(std::move(installNamesColumn)) {
  viewport_->installEventFilter(this);
}

void ColumnFitter::fitToContents() {
  const QFontMetrics metrics(rowFont(view_));
  const QFontMetrics titleMetrics(view_.header()->font());
  const int padding = 3 * view_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view_) + 12;
  const std::vector<QSet<QString>> texts = shownTexts(view_);
  const QAbstractItemModel& model = *view_.model();
  wanted_.assign(static_cast<std::size_t>(std::max(model.columnCount(), 1)), 0);
  titleWidths_.assign(wanted_.size(), 0);
  for (int column = 1; column < model.columnCount(); ++column) {
    const auto at = static_cast<std::size_t>(column);
    titleWidths_[at] = titleMetrics.horizontalAdvance(model.headerData(column, Qt::Horizontal).toString()) + 8;
    int width = titleWidths_[at];
    for (const QString& text : texts[at]) width = std::max(width, metrics.horizontalAdvance(text));
    wanted_[at] = width + padding;
    titleWidths_[at] += padding;
  }
  pathNameNeed_ = pathNameNeed(view_, metrics, padding);
  // The top level's indentation, each level's below it, and the severity icon.
  pathIndent_ = (deepestLevel(model) + 1) * view_.indentation() + 20;
  layOut();
}

void ColumnFitter::layOut() {
  if (wanted_.empty()) return;
  QHeaderView* header = view_.header();
  const int viewWidth = view_.viewport()->width();
  std::vector<int> widths = wanted_;
  const int installNames = installNamesColumn_();
  if (installNames > 0 && static_cast<std::size_t>(installNames) < widths.size())
    widths[static_cast<std::size_t>(installNames)] =
        std::min(widths[static_cast<std::size_t>(installNames)], std::max(120, viewWidth / 6));
  // However deep a row stands, its name keeps the room it has at the top.
  const int pathNeed = pathIndent_ + std::min(pathNameNeed_, std::max(viewWidth / 2 - pathIndent_, 200));
  narrowToFit(widths, titleWidths_, viewWidth - pathNeed);
  int others = 0;
  for (std::size_t column = 1; column < widths.size(); ++column) {
    header->resizeSection(static_cast<int>(column), widths[column]);
    others += widths[column];
  }
  // Too narrow even so: the paths keep their room and the view scrolls sideways.
  if (others + pathNeed > viewWidth) {
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->resizeSection(0, pathNeed);
  } else {
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && event->type() == QEvent::Resize) layOut();
  return QObject::eventFilter(watched, event);
}

}  // namespace obrelle
