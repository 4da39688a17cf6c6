#include "app/DetailsPane.h"

#include "app/StoredSettings.h"
#include "app/SymbolsView.h"
#include "app/WindowDescription.h"

namespace obrelle {

namespace {

const QString kDetailsTabKey = QStringLiteral("detailsTab");
const QString kSymbolsTab = QStringLiteral("symbols");

}  // namespace

DetailsPane::DetailsPane(QWidget* parent)
    : QTabWidget(parent), details_(loadDescription<DetailsView>("DetailsPane", this)), symbols_(new SymbolsView) {
  setObjectName(QStringLiteral("detailsTabs"));
  setSizePolicy(details_->sizePolicy());
  addTab(details_, tr("Details"));
  addTab(symbols_, tr("Symbols"));
  // The tab the user chose stays chosen in the next run.
  if (storedSettings()->value(kDetailsTabKey).toString() == kSymbolsTab) setCurrentWidget(symbols_);
  connect(this, &QTabWidget::currentChanged, this, [this] {
    storedSettings()->setValue(kDetailsTabKey, symbolsShown() ? kSymbolsTab : QString());
    if (symbolsShown()) emit symbolsWanted();
  });
}

bool DetailsPane::symbolsShown() const { return currentWidget() == symbols_; }

void DetailsPane::showRow(const DetailsView::Row& row) {
  details_->showRow(row);
  if (symbolsShown()) showSymbols(row);
}

void DetailsPane::showSymbols(const DetailsView::Row& row) {
  if (row.walk == nullptr) return symbols_->clear();
  const ShownWalk& walk = *row.walk;
  if (row.entry && !row.loaderKey.empty()) {
    const std::string found = row.entry->foundBy ? location_(walk.shown(row.entry->resolvedPath())) : std::string();
    symbols_->showImportsFrom(location_(row.loaderKey), walk.shown(row.entry->installName()), row.loader, walk, found);
  } else if (row.record && row.record->record && row.record->record->header) {
    // Only a file whose header was read has symbols to list.
    symbols_->showFile(location_(walk.shown(row.record->path())), row.record, walk);
  } else {
    symbols_->clear();
  }
}

}  // namespace obrelle
