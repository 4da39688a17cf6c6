// The results pane's rows: the current one, going from a row to its file's row or to the same
// file in the other view, what a right click on a row offers and what Copy takes from it.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTreeView>

#include "analysis/DependencyTree.h"
#include "app/Clipboard.h"
#include "app/DependencyTreeFilterModel.h"
#include "app/DependencyTreeModel.h"
#include "app/DisplayString.h"
#include "app/ResultsModel.h"
#include "app/ResultsPane.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

// "error [missing-library]: …", as the details pane shows a finding; worst first.
QStringList findingLines(const std::vector<Finding>& findings, const ShownWalk& walk) {
  // Goes through the list once per severity in the order of kFindingSeverities, so findings of one
  // severity keep the order they came in. Uncounted findings give no line, and one without a code
  // goes without the brackets: "error: …".
  QStringList lines;
  for (const Severity severity : kFindingSeverities)
    for (const Finding& finding : findings)
      if (finding.severity == severity && isCounted(finding))
        lines << displayString(std::string(severityKey(severity)) +
                               (finding.code.empty() ? std::string() : " [" + finding.code + "]") + ": " +
                               walk.shown(finding.text));
  return lines;
}

}  // namespace

// Answers for the view that is shown. Without a result the row is empty; with a result but no
// current row it still carries the walk and the main executable. The walk is a bare pointer into
// the outline's result, so a row must not be kept past the next setResult.
DetailsView::Row ResultsPane::currentRow() const {
  const ShownWalkRef& result = outline_->result();
  DetailsView::Row row;
  if (!result) return row;
  row.walk = result.get();
  row.mainExecutable = mainExecutable_;
  if (isTreeViewShown()) {
    const DependencyTreeItem* item = tree_->itemOf(treeFilter_->mapToSource(treeView_->currentIndex()));
    if (item == nullptr) return row;
    row.entry = item->entry();
    row.record = item->record();
    // Only a row that stands for an entry has a loader, which is the row above it; for one without
    // an entry the parent is not asked.
    if (const DependencyTreeItem* loader = item->entry() ? item->parent() : nullptr) {
      row.loader = loader->record();
      row.loaderKey = loader->key();
    }
    if (item->record()) row.loadedBy = loadersOf(*result, item->key());
    return row;
  }
  const ResultItem* item = currentOutlineItem();
  if (item == nullptr) return row;
  if (item->library()) {
    // A library: its file row lists it, and is the loader of the paths it tried.
    row.entry = item->library();
    row.loader = item->parent()->file();
    row.loaderKey = item->parent()->key();
    return row;
  }
  row.record = item->file();
  row.loadedBy = loadersOf(*result, item->key());
  return row;
}

const ResultItem* ResultsPane::currentOutlineItem() const {
  const QModelIndex current = outlineView_->currentIndex();
  return current.isValid() ? ResultsModel::itemOf(current) : nullptr;
}

// Keeps keys and a number instead of indexes, because setResult builds new rows and the old
// indexes die with the old ones. The number is the library's place in the unfiltered outline: the
// third library of a file gives the file's key and 2, a file's own row gives its key and -1.
ResultsPane::ResultPlace ResultsPane::resultPlace() const {
  ResultPlace place;
  if (const ResultItem* item = ResultsModel::itemOf(outlineView_->currentIndex())) {
    const bool entry = item->library() != nullptr;
    place.outlineKey = entry ? item->parent()->key() : item->key();
    place.outlineEntry = entry ? item->row() : -1;
  }
  if (const DependencyTreeItem* item = tree_->itemOf(treeFilter_->mapToSource(treeView_->currentIndex())))
    place.treeKey = item->key();
  return place;
}

// Restores both views, whichever is shown. A row that is gone or hidden now is passed over without
// a message. The Tree's place is kept by key alone, so a file standing at several places comes
// back at the one indexOfKey answers with.
void ResultsPane::returnTo(const ResultPlace& place) {
  if (!place.outlineKey.empty()) selectOutlineRow(place.outlineKey, place.outlineEntry);
  if (!place.treeKey.empty()) selectTreeRow(tree_->indexOfKey(place.treeKey));
}

// Looks in the shown view only, so a caller that wants the other view must switch first. A file
// the filter hides counts as not found, and the status bar says so.
bool ResultsPane::selectFile(const std::string& key) {
  bool found = false;
  if (isTreeViewShown()) {
    found = selectTreeRow(tree_->indexOfKey(key));
  } else {
    // Walks the filter's top rows, which are files; libraries beneath them are not searched.
    for (int row = 0; row < filter_->rowCount() && !found; ++row)
      if (ResultsModel::itemOf(filter_->index(row, 0))->key() == key) {
        outlineView_->setCurrentIndex(filter_->index(row, 0));
        outlineView_->scrollTo(filter_->index(row, 0));
        found = true;
      }
  }
  if (!found) emit statusMessage(tr("%1 is not shown").arg(displayString(key)));
  return found;
}

// entry counts into the file's list of libraries; a negative one means the file itself. In the
// Tree, an entry that is out of range or has no row of its own leads to the file's row.
bool ResultsPane::selectEntry(const std::string& fileKey, int entry) {
  if (!isTreeViewShown()) return selectOutlineRow(fileKey, entry);
  QModelIndex place = tree_->indexOfKey(fileKey);
  if (entry >= 0 && place.isValid()) {
    const DependencyTreeItem* file = tree_->itemOf(place);
    const auto& libraries = file->record()->libraries;
    const WalkedLibrary* listed = libraries && entry < static_cast<int>(libraries->size())
                                      ? &(*libraries)[static_cast<std::size_t>(entry)]
                                      : nullptr;
    // Matched by the address of the listed library, not by row number, so this does not depend on
    // the Tree's rows standing in the order of the list.
    for (int child = 0; child < file->childCount(); ++child)
      if (listed != nullptr && file->child(child)->entry() == listed) place = tree_->index(child, 0, place);
  }
  return selectTreeRow(place);
}

// Searches the unfiltered outline, since entry counts all libraries of the file and not just those
// shown. With 4 libraries, entry 3 selects the last one, while 4 or -1 selects the file's row.
// Answers false when the key is unknown or the filter hides the row.
bool ResultsPane::selectOutlineRow(const std::string& key, int entry) {
  for (int row = 0; row < outline_->rowCount(); ++row) {
    QModelIndex place = outline_->index(row, 0);
    if (ResultsModel::itemOf(place)->key() != key) continue;
    if (entry >= 0 && entry < outline_->rowCount(place)) place = outline_->index(entry, 0, place);
    const QModelIndex shown = filter_->mapFromSource(place);
    if (!shown.isValid()) return false;
    outlineView_->setCurrentIndex(shown);
    outlineView_->scrollTo(shown);  // which opens the rows above it
    return true;
  }
  return false;
}

// Takes an index of tree_, not of the filter over it, and answers false when the filter has no
// place for it.
bool ResultsPane::selectTreeRow(const QModelIndex& treeIndex) {
  const QModelIndex shown = treeFilter_->mapFromSource(treeIndex);
  if (!shown.isValid()) return false;
  // scrollTo opens the rows above it, and shows the start of the column: a deep row's name
  // stands further right, where the view is scrolled to as well.
  treeView_->setCurrentIndex(shown);
  treeView_->scrollTo(shown);
  // Measured after scrollTo, which moves the row. In a view 800 wide with an indentation of 20, a
  // row starting at 600 is past the middle, so the bar moves by 600 - 40 = 560 and the row starts
  // at 40, as far as the bar's range allows.
  const QRect row = treeView_->visualRect(shown);
  if (row.left() < 0 || row.left() > treeView_->viewport()->width() / 2) {
    QScrollBar* sideways = treeView_->horizontalScrollBar();
    sideways->setValue(sideways->value() + row.left() - 2 * treeView_->indentation());
  }
  return true;
}

// index must come from one of the two views, as its model tells which one it is. In the Tree any
// row leads to the first place of its file; a row already there stays put.
void ResultsPane::goToFileOfRow(const QModelIndex& index) {
  if (index.model() == treeFilter_) {
    const QModelIndex row = treeFilter_->mapToSource(index);
    const QModelIndex first = tree_->firstPlaceOf(row);
    // Internal pointers are compared and not the indexes, which would differ by column alone. The
    // message appears only when there was another place to go to and selecting it failed.
    if (first.isValid() && first.internalPointer() != row.internalPointer() && !selectTreeRow(first))
      emit statusMessage(tr("Its first place is hidden by the filter"));
    return;
  }
  const ResultItem* item = ResultsModel::itemOf(index);
  // A library's row leads to its file's own row; a file's row opens as usual.
  if (item != nullptr && item->library() != nullptr) selectFile(outline_->result()->keyOf(*item->library()));
}

// Facts stay empty without a result, for an index without an item and for a view that is neither
// of the two; copyRows tells this by the empty path.
ResultsPane::RowFacts ResultsPane::factsOfRow(const QAbstractItemView& view, const QModelIndex& row) const {
  RowFacts facts;
  const ShownWalkRef& walk = outline_->result();
  if (!walk) return facts;
  ResultRow shown;
  if (&view == outlineView_) {
    const ResultItem* item = ResultsModel::itemOf(row);
    if (item == nullptr) return facts;
    shown = item->resultRow();
    // For a library this is the key of the file it leads to, not of the file that lists it.
    facts.fileKey = item->library() ? walk->keyOf(*item->library()) : item->key();
    facts.findings = findingLines(shown.lookFindings(), *walk);
    facts.outlineFindings = &shown.lookFindings();
  } else if (&view == treeView_) {
    const DependencyTreeItem* item = tree_->itemOf(treeFilter_->mapToSource(row));
    if (item == nullptr) return facts;
    shown = item->resultRow();
    facts.fileKey = item->key();
    facts.findings = findingLines(shown.lookFindings(), *walk);
  } else {
    return facts;
  }
  const WalkedLibrary* entry = shown.library;
  const WalkedFile* file = shown.file;
  // A library that was found gives its resolved path, otherwise the file's own path serves, and
  // with neither the key stands in, so a library nobody found still has something to copy.
  facts.path = displayString(entry && entry->foundBy ? walk->shown(entry->resolvedPath())
                             : file                  ? walk->shown(file->path())
                                                     : facts.fileKey);
  if (entry)
    facts.installName = displayString(walk->shown(entry->installName()));
  else if (file && file->record && file->record->id)
    facts.installName = displayString(walk->shown(*file->record->id));
  facts.libraryRow = entry != nullptr;
  return facts;
}

// Without a usable view the shown one is taken, and without a selected row the current one. Rows
// of another view have no facts here, so their text in the first column is copied.
void ResultsPane::copyRows(QAbstractItemView* view) const {
  if (view == nullptr || view->selectionModel() == nullptr) view = isTreeViewShown() ? treeView_ : outlineView_;
  QModelIndexList rows = view->selectionModel()->selectedRows(0);
  if (rows.isEmpty() && view->currentIndex().isValid()) rows << view->currentIndex().siblingAtColumn(0);
  QStringList lines;
  for (const QModelIndex& row : rows) {
    const RowFacts facts = factsOfRow(*view, row);
    if (facts.path.isEmpty()) {
      lines << row.data(Qt::DisplayRole).toString();
      continue;
    }
    lines << facts.path;
    for (const QString& finding : facts.findings) lines << QStringLiteral("  ") + finding;
  }
  copyLines(lines);
}

// The actions are borrowed: a menu does not take ownership of an action added this way, so the
// same ones serve each new menu. Null ones are left out of it.
void ResultsPane::setRowActions(QAction* copy, QAction* expandAll, QAction* collapseAll) {
  copy_ = copy;
  expandAll_ = expandAll;
  collapseAll_ = collapseAll;
}

void ResultsPane::setUpContextMenus() {
  for (QTreeView* view : {outlineView_, treeView_}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is in the viewport's coordinates, which is what indexAt takes and why the
    // viewport maps it to the screen. exec returns once the menu is closed, and only then is the
    // menu destroyed.
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      runHandler([&] {
        const std::unique_ptr<QMenu> menu = contextMenuFor(*view, view->indexAt(at));
        if (!menu->isEmpty()) menu->exec(view->viewport()->mapToGlobal(at));
      });
    });
  }
}

std::unique_ptr<QMenu> ResultsPane::contextMenuFor(QAbstractItemView& view, const QModelIndex& row) {
  auto menu = std::make_unique<QMenu>();
  auto add = [&](QAction* action) {
    if (action != nullptr) menu->addAction(action);
  };
  auto handle = [this](auto then) { return [this, then] { runHandler(then); }; };
  // A click within the selection leaves it alone, so that Copy takes all its rows; a click
  // elsewhere first makes that row the current one.
  if (row.isValid() && !view.selectionModel()->isSelected(row)) view.setCurrentIndex(row);
  if (row.isValid()) {
    const RowFacts facts = factsOfRow(view, row);
    add(copy_);
    menu->addAction(tr("Copy &Path"), this, [path = facts.path] { copyLines({path}); });
    if (!facts.installName.isEmpty())
      menu->addAction(tr("Copy &Install Name"), this, [name = facts.installName] { copyLines({name}); });
    if (!facts.findings.isEmpty())
      menu->addAction(facts.findings.size() == 1 ? tr("Copy &Finding") : tr("Copy &Findings"), this,
                      [findings = facts.findings] { copyLines(findings); });
    menu->addSeparator();
    if (facts.libraryRow) menu->addAction(tr("&Go to Its File"), this, handle([this, row] { goToFileOfRow(row); }));
    const bool inTree = &view == treeView_;
    menu->addAction(inTree ? tr("Show in &Outline") : tr("Show in &Tree"), this,
                    handle([this, inTree, key = facts.fileKey] {
                      // The switch comes first, because selectFile looks only in the view that is
                      // shown.
                      showTreeView(!inTree);
                      selectFile(key);
                    }));
    // The outline's rows: an ignore rule for each kind of finding the row holds.
    if (facts.outlineFindings != nullptr) {
      bool first = true;
      for (const Severity severity : kFindingSeverities)
        for (const Finding& finding : *facts.outlineFindings) {
          // An ignore rule is asked for by code, so a finding without one gets no action. The
          // separator waits for the first action and is not left standing alone.
          if (finding.severity != severity || !isCounted(finding) || finding.code.empty()) continue;
          if (first) menu->addSeparator();
          first = false;
          menu->addAction(tr("Ignore \u201C%1\u201D Here").arg(QString::fromStdString(finding.code)), this,
                          [this, code = finding.code] { emit ignoreRequested(code); });
        }
    }
    menu->addSeparator();
  }
  add(expandAll_);
  add(collapseAll_);
  return menu;
}

// Answering true keeps the key from the view. Return is taken for any current row, even a file's
// row in the outline, where goToFileOfRow has nowhere to go.
bool ResultsPane::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || (watched != treeView_ && watched != outlineView_))
    return QWidget::eventFilter(watched, event);
  const auto& key = *static_cast<QKeyEvent*>(event);
  auto* view = static_cast<QTreeView*>(watched);
  // Return does for the current row what a double-click does.
  if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && view->currentIndex().isValid()) {
    runHandler([&] { goToFileOfRow(view->currentIndex()); });
    return true;
  }
  // Delete and Backspace remove files from the file list only: the outline takes them.
  const bool plain = !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  // Shift is not among the modifiers tested, so Shift+Delete is taken as well, while Delete with
  // Control, Alt or Meta goes on to the view, as does Delete in the Tree.
  return watched == outlineView_ && plain && (key.key() == Qt::Key_Delete || key.key() == Qt::Key_Backspace);
}

}  // namespace obrelle
