#include "app/DetailsPane.h"

#include "app/StoredSettings.h"
#include "app/SymbolsView.h"
#include "app/WindowDescription.h"
#include "foundation/Records.h"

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
  const std::string* entryName = row.entry ? row.entry->stringForKey(key::kPath) : nullptr;
  const std::string* path = row.record ? row.record->stringForKey(key::kPath) : nullptr;
  if (entryName && !row.loaderKey.empty()) {
    const std::string* found = row.entry->stringForKey(key::kResolvedPath);
    symbols_->showImportsFrom(location_(row.loaderKey), *entryName, row.loader,
                              found ? location_(*found) : std::string());
  } else if (path && row.record->contains(key::kHeader)) {
    symbols_->showFile(location_(*path), row.record);
  } else {
    symbols_->clear();
  }
}

}  // namespace obrelle
