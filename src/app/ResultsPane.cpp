// The results pane: its views and models, the result shown, the filter and the architecture
// choice. Its rows, and going from one to another, are in ResultsPane+Rows.cpp.
#include "app/ResultsPane.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

#include "app/ColumnWidths.h"
#include "app/DependencyTreeFilterModel.h"
#include "app/DependencyTreeModel.h"
#include "app/DisplayString.h"
#include "app/EmptyViewHint.h"
#include "app/IconRowDelegate.h"
#include "app/PathDelegate.h"
#include "app/PermissionsDelegate.h"
#include "app/ResultsModel.h"
#include "app/Severity.h"
#include "app/StoredSettings.h"
#include "app/WindowDescription.h"

namespace obrelle {

namespace {

const QString kHiddenSeveritiesKey = QStringLiteral("hiddenSeverities");
const QString kShownViewKey = QStringLiteral("resultsView");
const QString kTreeViewName = QStringLiteral("tree");
constexpr int kTreeTab = 1;

// The outline and the Tree look alike: the paths take what the other columns leave, those
// fitted to their content; the severity icons keep their own size, whatever the style's
// default, in rows that fit them; paths are cut in their folder part and permissions shown as
// letters. Only the file list takes drops. Answers the view's column fitter.
template <typename Model>
ColumnFitter* lookAsResults(QTreeView& view, const Model& model) {
  view.header()->setStretchLastSection(false);
  view.header()->setSectionResizeMode(0, QHeaderView::Stretch);
  auto* fitter = new ColumnFitter(view, [&model] { return model.columnWithIdentifier("id"); });
  view.setIconSize(QSize(kSeverityIconSize, kSeverityIconSize));
  view.setItemDelegate(new IconRowDelegate(&view));
  if (const int column = model.columnWithIdentifier("path"); column >= 0)
    view.setItemDelegateForColumn(column, new PathDelegate(&view));
  if (const int column = model.columnWithIdentifier("attributes.NSFilePosixPermissions"); column >= 0)
    view.setItemDelegateForColumn(column, new PermissionsDelegate(&view));
  view.setAcceptDrops(false);
  view.viewport()->setAcceptDrops(false);
  return fitter;
}

// Whether model has no more than limit rows at all depths; it stops counting past limit.
bool rowsAtMost(const QAbstractItemModel& model, int limit) {
  std::vector<QModelIndex> pending{QModelIndex()};
  int rows = 0;
  while (!pending.empty()) {
    const QModelIndex parent = pending.back();
    pending.pop_back();
    const int count = model.rowCount(parent);
    rows += count;
    if (rows > limit) return false;
    for (int row = 0; row < count; ++row) pending.push_back(model.index(row, 0, parent));
  }
  return true;
}

// Opens the rows above each row that matches the filter itself (not only for a row beneath
// it), for the first limit of them: what the filter found is in sight, however deep, without
// opening a tree of thousands of rows whole.
void expandToMatches(QTreeView& view, const std::function<bool(const QModelIndex&)>& matches, int limit) {
  const QAbstractItemModel& model = *view.model();
  std::vector<QModelIndex> pending{QModelIndex()};
  int found = 0;
  while (!pending.empty() && found < limit) {
    const QModelIndex parent = pending.back();
    pending.pop_back();
    const int count = model.rowCount(parent);
    for (int row = count - 1; row >= 0; --row) pending.push_back(model.index(row, 0, parent));
    if (!parent.isValid() || !matches(parent)) continue;
    ++found;
    for (QModelIndex above = parent.parent(); above.isValid(); above = above.parent()) view.expand(above);
  }
}

}  // namespace

ResultsPane::ResultsPane(QWidget* parent) : QWidget(parent), panel_(loadDescription<QWidget>("ResultsPane", this)) {
  setObjectName(QStringLiteral("resultsPane"));
  fillPane(*this, *panel_);
  outlineView_ = requiredChild<QTreeView>(panel_, "resultsView");
  treeView_ = requiredChild<QTreeView>(panel_, "treeView");
  tabs_ = requiredChild<QTabWidget>(panel_, "resultsTabs");
  searchField_ = requiredChild<QLineEdit>(panel_, "searchField");
  findingsOnlyToggle_ = requiredChild<QCheckBox>(panel_, "findingsOnlyToggle");
  showErrorsToggle_ = requiredChild<QCheckBox>(panel_, "showErrorsToggle");
  showWarningsToggle_ = requiredChild<QCheckBox>(panel_, "showWarningsToggle");
  showCommentsToggle_ = requiredChild<QCheckBox>(panel_, "showCommentsToggle");
  // The models are made after the views, so that they outlive the views: children go in the
  // order they came.
  setUpOutline();
  setUpTree();
  setUpFilter();
  setUpHints();
  setUpArchitectureChoice();
  setUpContextMenus();
  for (QTreeView* view : {outlineView_, treeView_}) {
    view->installEventFilter(this);
    connect(view, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { runHandler([&] { goToFileOfRow(index); }); });
  }
}

// The views' column key paths and titles come from the pane's description.
void ResultsPane::setUpOutline() {
  outline_ = new ResultsModel(outlineView_->property("columnIdentifiers").toStringList(),
                              outlineView_->property("columnTitles").toStringList(), this);
  filter_ = new ResultsFilterModel(this);
  filter_->setSourceModel(outline_);
  outlineView_->setModel(filter_);
  outlineColumns_ = lookAsResults(*outlineView_, *outline_);
  connect(outlineView_->selectionModel(), &QItemSelectionModel::currentChanged, this, &ResultsPane::currentRowChanged);
}

// Its columns are fewer than the outline's: a library's row names its install name already,
// and the depth of the tree needs the room.
void ResultsPane::setUpTree() {
  tree_ = new DependencyTreeModel(treeView_->property("columnIdentifiers").toStringList(),
                                  treeView_->property("columnTitles").toStringList(), this);
  treeFilter_ = new DependencyTreeFilterModel(*filter_, this);
  treeFilter_->setTree(tree_);
  treeView_->setModel(treeFilter_);
  treeColumns_ = lookAsResults(*treeView_, *tree_);
  tabs_->setCurrentIndex(storedSettings()->value(kShownViewKey).toString() == kTreeViewName ? kTreeTab : 0);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int tab) {
    storedSettings()->setValue(kShownViewKey, tab == kTreeTab ? kTreeViewName : QStringLiteral("outline"));
    emit currentRowChanged();
  });
  connect(treeView_->selectionModel(), &QItemSelectionModel::currentChanged, this, &ResultsPane::currentRowChanged);
}

// The filter follows a pause in typing, not each key: a word typed into a thousand rows is
// filtered once. Emptied, the field shows every row at once.
void ResultsPane::setUpFilter() {
  filterTimer_ = new QTimer(this);
  filterTimer_->setSingleShot(true);
  filterTimer_->setInterval(150);
  connect(filterTimer_, &QTimer::timeout, this,
          [this] { runHandler([&] { setFilter(searchField_->text(), findingsOnlyToggle_->isChecked()); }); });
  connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!text.isEmpty()) return filterTimer_->start();
    filterTimer_->stop();
    runHandler([&] { setFilter(text, findingsOnlyToggle_->isChecked()); });
  });
  connect(findingsOnlyToggle_, &QCheckBox::toggled, this, [this](bool on) {
    filterTimer_->stop();
    runHandler([&] { setFilter(searchField_->text(), on); });
  });
  for (const Severity severity : kFindingSeverities)
    connect(severityToggle(severity), &QCheckBox::toggled, this, [this] {
      runHandler([this] {
        setShownSeverities(
            {showErrorsToggle_->isChecked(), showWarningsToggle_->isChecked(), showCommentsToggle_->isChecked()});
      });
    });
}

// What to do, the same in both views while they are empty.
void ResultsPane::setUpHints() {
  const auto hint = [this]() -> QString {
    const ListState list = listState_();
    if (list == ListState::Empty) return {};
    if (!outline_->result())
      return list == ListState::SelectionPending ? tr("Being inspected\u2026 its libraries show here once it is done")
                                                 : tr("Select a file above to see every library it loads");
    return filter_->isActive() ? tr("No row matches the filter") : QString();
  };
  outlineHint_ = new EmptyViewHint(*outlineView_, hint, QStringLiteral("outlineHint"));
  treeHint_ = new EmptyViewHint(*treeView_, hint, QStringLiteral("treeHint"));
}

void ResultsPane::updateHints() {
  outlineHint_->update();
  treeHint_->update();
}

// Beside the severities, in the filter's row.
void ResultsPane::setUpArchitectureChoice() {
  architectureChoice_ = new QComboBox(showCommentsToggle_->parentWidget());
  architectureChoice_->setObjectName(QStringLiteral("architectureChoice"));
  architectureChoice_->setToolTip(
      tr("Check every architecture of the main executable, or the slices of one, as a process of it loads them"));
  architectureChoice_->addItem(tr("All architectures"), QString());
  architectureChoice_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  if (auto* bar = panel_->findChild<QBoxLayout*>(QStringLiteral("filterLayout"))) {
    const int after = bar->indexOf(showCommentsToggle_);
    bar->insertWidget(after < 0 ? bar->count() : after + 1, architectureChoice_);
  }
  connect(architectureChoice_, &QComboBox::activated, this, [this](int index) {
    const QString name = architectureChoice_->itemData(index).toString();
    emit architectureChosen(name.isEmpty() ? std::nullopt : std::optional(name.toStdString()));
  });
}

void ResultsPane::updateArchitectureChoice(const ShownWalkRef& result, const std::optional<std::string>& chosen) {
  const WalkedFile* main = result && !mainExecutable_.empty() ? result->file(mainExecutable_) : nullptr;
  std::vector<std::string> names =
      main && main->record && main->record->architectures ? *main->record->architectures : std::vector<std::string>();
  if (chosen && std::find(names.begin(), names.end(), *chosen) == names.end()) names.push_back(*chosen);
  std::stable_partition(names.begin(), names.end(), [](const std::string& name) { return name.starts_with("arm64"); });
  const QSignalBlocker quiet(architectureChoice_);
  while (architectureChoice_->count() > 1) architectureChoice_->removeItem(1);
  for (const std::string& name : names) architectureChoice_->addItem(displayString(name), QString::fromStdString(name));
  const int current = chosen ? architectureChoice_->findData(QString::fromStdString(*chosen)) : 0;
  architectureChoice_->setCurrentIndex(std::max(current, 0));
}

void ResultsPane::setResult(ShownWalkRef result, const std::vector<std::string>& roots,
                            const std::optional<std::string>& architecture) {
  const std::string shownBefore = mainExecutable_;
  const ResultPlace place = resultPlace();
  mainExecutable_ = roots.empty() ? std::string() : roots.front();
  outline_->setResult(result, mainExecutable_);
  tree_->setResult(result, roots);
  updateArchitectureChoice(result, architecture);
  filterChanged();
  // The main executable opens to the libraries it loads.
  treeView_->expandToDepth(0);
  outlineColumns_->fitToContents();
  treeColumns_->fitToContents();
  // The same program again (a reload, an ignore rule added, a new system root) keeps the row
  // the user was reading.
  if (!mainExecutable_.empty() && mainExecutable_ == shownBefore) returnTo(place);
}

void ResultsPane::setFilter(const QString& text, bool findingsOnly) {
  // What bench/window.sh reads: how long each keystroke in the field keeps the window busy.
  static const bool traced = qEnvironmentVariableIsSet("OBRELLE_TRACE_TIMING");
  QElapsedTimer took;
  took.start();
  const auto trace = qScopeGuard([&] {
    if (traced)
      std::fprintf(stderr, "obrelle: filter \"%s\" took %lld ms\n", text.toUtf8().constData(),
                   static_cast<long long>(took.elapsed()));
  });
  filterTimer_->stop();  // set now, whatever typing waited for
  if (searchField_->text() != text) {
    const QSignalBlocker quiet(searchField_);
    searchField_->setText(text);
  }
  if (findingsOnlyToggle_->isChecked() != findingsOnly) {
    const QSignalBlocker quiet(findingsOnlyToggle_);
    findingsOnlyToggle_->setChecked(findingsOnly);
  }
  if (filter_->setFilter(text, findingsOnly)) filterChanged();
}

QCheckBox* ResultsPane::severityToggle(Severity severity) const {
  switch (severity) {
    case Severity::Error:
      return showErrorsToggle_;
    case Severity::Warning:
      return showWarningsToggle_;
    case Severity::Comment:
      return showCommentsToggle_;
    case Severity::None:
      break;
  }
  return nullptr;
}

void ResultsPane::showKeptSeverities() {
  const QStringList hidden = storedSettings()->value(kHiddenSeveritiesKey).toStringList();
  ShownSeverities shown;
  shown.errors = !hidden.contains(QLatin1String(key::kError));
  shown.warnings = !hidden.contains(QLatin1String(key::kWarning));
  shown.comments = !hidden.contains(QLatin1String(key::kComment));
  setShownSeverities(shown);
}

void ResultsPane::setShownSeverities(const ShownSeverities& severities) {
  for (const Severity severity : kFindingSeverities) {
    QCheckBox* toggle = severityToggle(severity);
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(severities.shows(severity));
  }
  QStringList hidden;
  for (const std::string& key : severities.hiddenKeys()) hidden << QString::fromStdString(key);
  storedSettings()->setValue(kHiddenSeveritiesKey, hidden);
  if (filter_->setShownSeverities(severities)) filterChanged();
}

// The paths have the Signature column's room while signatures are not checked.
void ResultsPane::setSignatureColumnShown(bool shown) {
  if (const int column = outline_->columnWithIdentifier("signature.summary"); column >= 0)
    outlineView_->setColumnHidden(column, !shown);
}

void ResultsPane::filterChanged() {
  // Refiltering keeps the rows that are open, and lays each of them out again: hundreds left
  // open by the filter before would cost seconds. The filter opens what it leaves anew.
  treeView_->collapseAll();
  treeFilter_->refilter();
  if (filter_->isActive()) {
    constexpr int kRowsOpenedWhole = 500, kMatchesOpened = 200;
    if (filter_->rowCount() <= kRowsOpenedWhole)
      outlineView_->expandAll();
    else
      expandToMatches(
          *outlineView_,
          [this](const QModelIndex& row) {
            const ResultItem* item = ResultsModel::itemOf(row);
            return item != nullptr && filter_->acceptsRow(item->resultRow());
          },
          kMatchesOpened);
    if (rowsAtMost(*treeFilter_, kRowsOpenedWhole))
      treeView_->expandAll();
    else
      expandToMatches(
          *treeView_,
          [this](const QModelIndex& row) { return treeFilter_->acceptsOwnRow(treeFilter_->mapToSource(row)); },
          kMatchesOpened);
  } else {
    treeView_->expandToDepth(0);
  }
  emit filtered();
}

void ResultsPane::showTreeView(bool tree) { tabs_->setCurrentIndex(tree ? kTreeTab : 0); }

bool ResultsPane::isTreeViewShown() const { return tabs_->currentIndex() == kTreeTab; }

void ResultsPane::expandAll() { (isTreeViewShown() ? treeView_ : outlineView_)->expandAll(); }

void ResultsPane::collapseAll() { (isTreeViewShown() ? treeView_ : outlineView_)->collapseAll(); }

}  // namespace obrelle
