// The Tree view's side of the window: the dependency tree beside the outline, which of the
// two is shown, the details pane's row in either, and going from a row to its file's row.
#include <QHeaderView>
#include <QMainWindow>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>

#include "analysis/ArchiveNames.h"
#include "analysis/CanonicalPath.h"
#include "analysis/DependencyTree.h"
#include "app/ColumnWidths.h"
#include "app/DependencyTreeFilterModel.h"
#include "app/DependencyTreeModel.h"
#include "app/DisplayString.h"
#include "app/FileListPane.h"
#include "app/IconRowDelegate.h"
#include "app/InspectionCoordinator.h"
#include "app/MainWindow.h"
#include "app/PathDelegate.h"
#include "app/PermissionsDelegate.h"
#include "app/ResultsFilterModel.h"
#include "app/ResultsModel.h"
#include "app/Severity.h"
#include "app/StoredSettings.h"
#include "app/WindowDescription.h"

namespace obrelle {

namespace {

const QString kShownViewKey = QStringLiteral("resultsView");
const QString kTreeViewName = QStringLiteral("tree");
constexpr int kTreeTab = 1;

}  // namespace

void MainWindow::setUpTree() {
  treeView_ = requiredChild<QTreeView>(window_.get(), "treeView");
  resultsTabs_ = requiredChild<QTabWidget>(window_.get(), "resultsTabs");
  tree_ = new DependencyTreeModel(treeView_->property("columnIdentifiers").toStringList(),
                                  treeView_->property("columnTitles").toStringList(), this);
  treeFilter_ = new DependencyTreeFilterModel(*filter_, this);
  treeFilter_->setTree(tree_);
  treeView_->setModel(treeFilter_);
  // Looks as the outline does: the paths take what the other columns leave, rows fit the icons.
  // Its columns are fewer: a library's row names its install name already, and the depth of
  // the tree needs the room.
  treeView_->header()->setStretchLastSection(false);
  treeView_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  treeColumns_ = new ColumnFitter(*treeView_, [this] { return tree_->columnWithIdentifier("id"); });
  treeView_->setIconSize(QSize(kSeverityIconSize, kSeverityIconSize));
  treeView_->setItemDelegate(new IconRowDelegate(treeView_));
  if (const int column = tree_->columnWithIdentifier("path"); column >= 0)
    treeView_->setItemDelegateForColumn(column, new PathDelegate(treeView_));
  if (const int column = tree_->columnWithIdentifier("attributes.NSFilePosixPermissions"); column >= 0)
    treeView_->setItemDelegateForColumn(column, new PermissionsDelegate(treeView_));
  treeView_->setAcceptDrops(false);
  treeView_->viewport()->setAcceptDrops(false);

  resultsTabs_->setCurrentIndex(storedSettings()->value(kShownViewKey).toString() == kTreeViewName ? kTreeTab : 0);
  connect(resultsTabs_, &QTabWidget::currentChanged, this, [this](int tab) {
    storedSettings()->setValue(kShownViewKey, tab == kTreeTab ? kTreeViewName : QStringLiteral("outline"));
    runHandler([this] { updateDetails(); });
  });
  connect(treeView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { runHandler([this] { updateDetails(); }); });
  treeView_->installEventFilter(this);
  for (QTreeView* view : {resultsView_, treeView_})
    connect(view, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { runHandler([&] { goToFileOfRow(index); }); });
}

void MainWindow::showTreeView(bool tree) { resultsTabs_->setCurrentIndex(tree ? kTreeTab : 0); }

void MainWindow::expandAll() { (isTreeViewShown() ? treeView_ : resultsView_)->expandAll(); }

void MainWindow::collapseAll() { (isTreeViewShown() ? treeView_ : resultsView_)->collapseAll(); }

bool MainWindow::isTreeViewShown() const { return resultsTabs_->currentIndex() == kTreeTab; }

std::vector<std::string> MainWindow::rootsOfSelection(const InfoDictionary& result) const {
  // A file of an archive is resolved at its unpacked copy and keyed by the name it is shown by.
  const ArchiveNames& names = inspections_->archives().names();
  std::vector<std::string> roots;
  for (const std::string& path : fileList_->selectedPaths()) {
    const std::string unpacked = names.unpackedPath(path);
    roots.push_back(result.contains(path) ? path : names.shownAs(canonicalPathForPath(unpacked).value_or(unpacked)));
  }
  return roots;
}

DetailsView::Row MainWindow::currentRow() const {
  const InfoDictionaryRef& result = results_->result();
  DetailsView::Row row;
  row.mainExecutable = mainExecutable_;
  if (isTreeViewShown()) {
    const DependencyTreeItem* item = tree_->itemOf(treeFilter_->mapToSource(treeView_->currentIndex()));
    if (item == nullptr) return row;
    row.entry = item->entry().get();
    row.record = item->record().get();
    if (const DependencyTreeItem* loader = item->entry() ? item->parent() : nullptr) {
      row.loader = loader->record().get();
      row.loaderKey = loader->key();
    }
    if (result && item->record()) row.loadedBy = loadersOf(*result, item->key());
    return row;
  }
  const QModelIndex current = resultsView_->currentIndex();
  const ResultItem* item = current.isValid() ? ResultsModel::itemOf(current) : nullptr;
  if (item == nullptr) return row;
  if (item->key().empty()) {
    // A library entry: its file row lists it, and is the loader of the paths it tried.
    row.entry = item->record().get();
    row.loader = item->parent()->record().get();
    row.loaderKey = item->parent()->key();
    return row;
  }
  row.record = item->record().get();
  if (result) row.loadedBy = loadersOf(*result, item->key());
  return row;
}

bool MainWindow::selectFile(const std::string& key) {
  bool found = false;
  if (isTreeViewShown()) {
    found = selectTreeRow(tree_->indexOfKey(key));
  } else {
    for (int row = 0; row < filter_->rowCount() && !found; ++row)
      if (ResultsModel::itemOf(filter_->index(row, 0))->key() == key) {
        resultsView_->setCurrentIndex(filter_->index(row, 0));
        resultsView_->scrollTo(filter_->index(row, 0));
        found = true;
      }
  }
  if (!found) showMessage(tr("%1 is not shown").arg(displayString(key)));
  return found;
}

bool MainWindow::selectTreeRow(const QModelIndex& treeIndex) {
  const QModelIndex shown = treeFilter_->mapFromSource(treeIndex);
  if (!shown.isValid()) return false;
  // scrollTo opens the rows above it, and shows the start of the column: a deep row's name
  // stands further right, where the view is scrolled to as well.
  treeView_->setCurrentIndex(shown);
  treeView_->scrollTo(shown);
  const QRect row = treeView_->visualRect(shown);
  if (row.left() < 0 || row.left() > treeView_->viewport()->width() / 2) {
    QScrollBar* sideways = treeView_->horizontalScrollBar();
    sideways->setValue(sideways->value() + row.left() - 2 * treeView_->indentation());
  }
  return true;
}

void MainWindow::goToFileOfRow(const QModelIndex& index) {
  if (index.model() == treeFilter_) {
    const QModelIndex row = treeFilter_->mapToSource(index);
    const QModelIndex first = tree_->firstPlaceOf(row);
    if (first.isValid() && first.internalPointer() != row.internalPointer() && !selectTreeRow(first))
      showMessage(tr("Its first place is hidden by the filter"));
    return;
  }
  const ResultItem* item = ResultsModel::itemOf(index);
  // A library entry's row leads to its file's own row; a file's row opens as usual.
  if (item != nullptr && item->key().empty()) selectFile(keyOfLibraryEntry(*item->record()));
}

}  // namespace obrelle
