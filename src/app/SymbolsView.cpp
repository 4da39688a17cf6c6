#include "app/SymbolsView.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/SymbolsModel.h"

namespace obrelle {

namespace {

// Groups of up to this many symbols open by themselves; larger ones (a library's thousands of
// exports) only when they hold a missing import, so that showing a file stays quick.
constexpr int kOpenGroupsUpTo = 2000;

}  // namespace

SymbolsView::SymbolsView(QWidget* parent)
    : QWidget(parent),
      model_(new SymbolsModel(this)),
      filter_(new QSortFilterProxyModel(this)),
      filterField_(new QLineEdit(this)),
      tree_(new QTreeView(this)) {
  setObjectName(QStringLiteral("symbolsView"));
  filter_->setSourceModel(model_);
  filter_->setRecursiveFilteringEnabled(true);
  filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  filter_->setFilterKeyColumn(SymbolsModel::SymbolColumn);
  filter_->setFilterRole(SymbolsModel::FilterRole);
  filterField_->setObjectName(QStringLiteral("symbolsFilter"));
  filterField_->setPlaceholderText(tr("Filter symbols"));
  filterField_->setClearButtonEnabled(true);
  tree_->setObjectName(QStringLiteral("symbolsTree"));
  tree_->setModel(filter_);
  tree_->setUniformRowHeights(true);
  tree_->header()->setStretchLastSection(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(filterField_);
  layout->addWidget(tree_);
  connect(filterField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    filter_->setFilterFixedString(text);
    opened();
  });
}

void SymbolsView::showFile(const std::string& path, const WalkedFile* file, const ShownWalk& walk) {
  model_->showFile(path, file, walk);
  opened();
}

void SymbolsView::showImportsFrom(const std::string& loaderPath, const std::string& installName, const WalkedFile* file,
                                  const ShownWalk& walk, const std::string& libraryPath) {
  model_->showImportsFrom(loaderPath, installName, file, walk, libraryPath);
  opened();
}

void SymbolsView::clear() { model_->clear(); }

void SymbolsView::opened() {
  for (int row = 0; row < filter_->rowCount(); ++row) {
    const QModelIndex group = filter_->index(row, 0);
    const bool missing = model_->severityOf(filter_->mapToSource(group)) != Severity::None;
    tree_->setExpanded(group, missing || filter_->rowCount(group) <= kOpenGroupsUpTo);
  }
  tree_->resizeColumnToContents(SymbolsModel::SymbolColumn);
}

}  // namespace obrelle
