// What a right click on a row offers, and what Copy takes from a row: its path, its install
// name, its findings, the way to its file's row or to the same file in the other view, and the
// ignore rule of each kind of finding it holds.
#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include "analysis/DependencyTree.h"
#include "app/DependencyTreeFilterModel.h"
#include "app/DependencyTreeModel.h"
#include "app/DisplayString.h"
#include "app/FileListPane.h"
#include "app/MainWindow.h"
#include "app/ResultsModel.h"
#include "foundation/Records.h"

namespace obrelle {

namespace {

void toClipboard(const QStringList& lines) {
  if (!lines.isEmpty()) QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// "error [missing-library]: …", as the details pane shows a finding.
QStringList findingLines(const InfoDictionary* item) {
  QStringList lines;
  if (item == nullptr) return lines;
  for (const Severity severity : kFindingSeverities)
    for (const Finding& finding : findingsOf(*item, severity))
      lines << displayString(std::string(severityKey(severity)) +
                             (finding.code.empty() ? std::string() : " [" + finding.code + "]") + ": " + finding.text);
  return lines;
}

}  // namespace

MainWindow::RowFacts MainWindow::factsOfRow(const QAbstractItemView& view, const QModelIndex& row) const {
  RowFacts facts;
  const InfoDictionary* entry = nullptr;
  const InfoDictionary* record = nullptr;
  if (&view == resultsView_) {
    const ResultItem* item = ResultsModel::itemOf(row);
    if (item == nullptr) return facts;
    (item->key().empty() ? entry : record) = item->record().get();
    facts.fileKey = item->key().empty() ? keyOfLibraryEntry(*entry) : item->key();
    facts.findings = findingLines(item->record().get());
  } else if (&view == treeView_) {
    const DependencyTreeItem* item = tree_->itemOf(treeFilter_->mapToSource(row));
    if (item == nullptr) return facts;
    entry = item->entry().get();
    record = item->record().get();
    facts.fileKey = item->key();
    facts.findings = findingLines(&item->look());
  } else {
    return facts;
  }
  const std::string* resolved = entry ? entry->stringForKey(key::kResolvedPath) : nullptr;
  const std::string* path = record ? record->stringForKey(key::kPath) : nullptr;
  facts.path = displayString(resolved ? *resolved : path ? *path : facts.fileKey);
  const std::string* installName = entry    ? entry->stringForKey(key::kPath)
                                   : record ? record->stringForKey(key::kId)
                                            : nullptr;
  if (installName) facts.installName = displayString(*installName);
  facts.libraryRow = entry != nullptr;
  facts.outlineItem = &view == resultsView_ ? ResultsModel::recordOf(row) : nullptr;
  return facts;
}

void MainWindow::copySelection() {
  QWidget* focus = window_->focusWidget();
  if (auto* field = qobject_cast<QLineEdit*>(focus)) return field->copy();
  if (auto* text = qobject_cast<QTextEdit*>(focus)) return text->copy();
  QStringList lines;
  if (focus == fileList_->view()) {
    for (const std::string& path : fileList_->selectedPaths()) lines << displayString(path);
    return toClipboard(lines);
  }
  auto* view = qobject_cast<QAbstractItemView*>(focus);
  if (view == nullptr || view->selectionModel() == nullptr) view = isTreeViewShown() ? treeView_ : resultsView_;
  QModelIndexList rows = view->selectionModel()->selectedRows(0);
  if (rows.isEmpty() && view->currentIndex().isValid()) rows << view->currentIndex().siblingAtColumn(0);
  for (const QModelIndex& row : rows) {
    // A row of the results: where its file is, then its findings; any other row: its name.
    const RowFacts facts = factsOfRow(*view, row);
    if (facts.path.isEmpty()) {
      lines << row.data(Qt::DisplayRole).toString();
      continue;
    }
    lines << facts.path;
    for (const QString& finding : facts.findings) lines << QStringLiteral("  ") + finding;
  }
  toClipboard(lines);
}

void MainWindow::setUpContextMenus() {
  for (QTreeView* view : {resultsView_, treeView_}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      runHandler([&] {
        const std::unique_ptr<QMenu> menu = contextMenuFor(*view, view->indexAt(at));
        if (!menu->isEmpty()) menu->exec(view->viewport()->mapToGlobal(at));
      });
    });
  }
}

std::unique_ptr<QMenu> MainWindow::contextMenuFor(QAbstractItemView& view, const QModelIndex& row) {
  auto menu = std::make_unique<QMenu>();
  auto add = [&](const char* name) {
    if (auto* action = window_->findChild<QAction*>(name)) menu->addAction(action);
  };
  auto handle = [this](auto then) { return [this, then] { runHandler(then); }; };
  if (row.isValid() && !view.selectionModel()->isSelected(row)) view.setCurrentIndex(row);
  if (row.isValid()) {
    const RowFacts facts = factsOfRow(view, row);
    add("copyAction");
    menu->addAction(tr("Copy &Path"), this, [path = facts.path] { toClipboard({path}); });
    if (!facts.installName.isEmpty())
      menu->addAction(tr("Copy &Install Name"), this, [name = facts.installName] { toClipboard({name}); });
    if (!facts.findings.isEmpty())
      menu->addAction(facts.findings.size() == 1 ? tr("Copy &Finding") : tr("Copy &Findings"), this,
                      [findings = facts.findings] { toClipboard(findings); });
    menu->addSeparator();
    if (facts.libraryRow) menu->addAction(tr("&Go to Its File"), this, handle([this, row] { goToFileOfRow(row); }));
    const bool inTree = &view == treeView_;
    menu->addAction(inTree ? tr("Show in &Outline") : tr("Show in &Tree"), this,
                    handle([this, inTree, key = facts.fileKey] {
                      showTreeView(!inTree);
                      selectFile(key);
                    }));
    // The outline's rows: an ignore rule for each kind of finding the row holds.
    if (facts.outlineItem != nullptr) {
      bool first = true;
      for (const Severity severity : kFindingSeverities)
        for (const Finding& finding : findingsOf(*facts.outlineItem, severity)) {
          if (finding.code.empty()) continue;
          if (first) menu->addSeparator();
          first = false;
          menu->addAction(tr("Ignore \u201C%1\u201D Here").arg(QString::fromStdString(finding.code)), this,
                          handle([this, code = finding.code] { ignoreKindHere(code); }));
        }
    }
    menu->addSeparator();
  }
  add("expandAllAction");
  add("collapseAllAction");
  return menu;
}

}  // namespace obrelle
