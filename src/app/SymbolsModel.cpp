#include "app/SymbolsModel.h"

#include <QBrush>
#include <QColor>

#include <cstdlib>
#include <map>
#include <set>

#include "app/DisplayString.h"
#include "app/Severity.h"
#include "foundation/PathString.h"
#include "foundation/SymbolNames.h"
#include "inspection/ObjectFileSymbols.h"

namespace obrelle {

struct SymbolsModel::Item {
  std::string raw;    // a symbol's name as the file has it; empty for a group
  std::string shown;  // what the first column shows
  std::string where;  // the second column: the library, "weak", ...
  Severity severity = Severity::None;
  Item* parent = nullptr;
  int row = 0;
  std::vector<std::unique_ptr<Item>> children;

  Item& add(std::string rawName, std::string shownText, std::string whereText,
            Severity severityOfRow = Severity::None) {
    auto child = std::make_unique<Item>();
    child->raw = std::move(rawName);
    child->shown = std::move(shownText);
    child->where = std::move(whereText);
    child->severity = severityOfRow;
    child->parent = this;
    child->row = static_cast<int>(children.size());
    children.push_back(std::move(child));
    return *children.back();
  }
};

namespace {

// (library, symbol) of each import the check did not find, as the walk lists them (the
// library as shown), with the architectures it is missing in where the walk names them.
std::map<std::pair<std::string, std::string>, std::set<std::string>> missingImports(const WalkedFile* file,
                                                                                    const ShownWalk& walk) {
  std::map<std::pair<std::string, std::string>, std::set<std::string>> missing;
  if (!file) return missing;
  for (const SymbolItem& item : file->missingSymbols) {
    if (!item.library) continue;
    std::set<std::string>& architectures = missing[{walk.shown(*item.library), walk.shown(item.symbol)}];
    if (item.architecture) architectures.insert(walk.shown(*item.architecture));
  }
  return missing;
}

// "weak", "missing in arm64", "weak, missing in arm64": an import missing in some slices of
// a universal file names them, since the others load.
std::string whereOfImport(bool weak, const std::set<std::string>* missingIn, std::size_t slices) {
  std::string where = weak ? "weak" : "";
  if (missingIn == nullptr || missingIn->empty() || slices < 2) return where;
  std::string names;
  for (const std::string& name : *missingIn) names += (names.empty() ? "" : ", ") + name;
  return where + (where.empty() ? "" : ", ") + "missing in " + names;
}

QColor colourOf(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return QColor::fromRgbF(1.0f, 0.0f, 0.0f);
    case Severity::Warning:
      return QColor::fromRgbF(1.0f, 0.5f, 0.0f);
    case Severity::Comment:
      return QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
    case Severity::None:
      break;
  }
  return {};
}

}  // namespace

SymbolsModel::SymbolsModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_unique<Item>()) {}

SymbolsModel::~SymbolsModel() = default;

void SymbolsModel::showFile(const std::string& path, const WalkedFile* file, const ShownWalk& walk) {
  load(path, std::nullopt, file, walk);
}

void SymbolsModel::showImportsFrom(const std::string& loaderPath, const std::string& installName,
                                   const WalkedFile* file, const ShownWalk& walk, const std::string& libraryPath) {
  load(loaderPath, installName, file, walk, libraryPath);
}

void SymbolsModel::clear() {
  beginResetModel();
  root_ = std::make_unique<Item>();
  endResetModel();
}

void SymbolsModel::load(const std::string& path, const std::optional<std::string>& onlyLibrary, const WalkedFile* file,
                        const ShownWalk& walk, const std::string& libraryPath) {
  // The host's slice, else the first: the slice the display tool lists by default.
  const ObjectFileSymbols symbols = symbolsOfObjectFile(path, std::nullopt, true);
  auto root = std::make_unique<Item>();
  if (!symbols.read) {
    root->add(
        "",
        "symbols not read: " + (symbols.problems.empty() ? std::string("no Mach-O file") : symbols.problems.front()),
        "");
  } else {
    const auto missing = missingImports(file, walk);
    const std::size_t slices =
        file && file->record && file->record->architectures ? file->record->architectures->size() : 0;
    // By library, in load order; then the imports that no library command stands for.
    std::map<std::pair<bool, std::int64_t>, std::pair<std::string, std::vector<const ImportedName*>>> byLibrary;
    for (const ImportedName& import : symbols.imports) {
      const std::string place = placeOfOrdinal(import.libraryOrdinal, symbols.libraries);
      if (onlyLibrary && place != *onlyLibrary) continue;
      auto& group = byLibrary[{import.libraryOrdinal <= 0, std::abs(import.libraryOrdinal)}];
      group.first = place;
      group.second.push_back(&import);
    }
    for (const auto& [order, library] : byLibrary) {
      const auto& [place, imports] = library;
      Item& group = root->add(
          "", "imports from " + lastPathComponent(place) + " (" + std::to_string(imports.size()) + ")", place);
      for (const ImportedName* import : imports) {
        Severity severity = Severity::None;
        const auto found = missing.find({place, import->name});
        if (found != missing.end()) severity = import->weak ? Severity::Comment : Severity::Error;
        if (severity > group.severity) group.severity = severity;
        group.add(import->name, demangledSymbolName(import->name),
                  whereOfImport(import->weak, found != missing.end() ? &found->second : nullptr, slices), severity);
      }
    }
    auto addExports = [&](const ObjectFileSymbols& of, const std::string& heading) {
      Item& exports = root->add("", heading + " (" + std::to_string(of.exports.size()) + ")", "");
      for (std::size_t i = 0; i < of.exports.size(); ++i) {
        const std::string name(of.exports.at(i));
        exports.add(name, demangledSymbolName(name), "");
      }
    };
    if (!onlyLibrary) addExports(symbols, "exports");
    // A library's row: what it offers beside what is taken from it.
    if (onlyLibrary && !libraryPath.empty())
      if (const ObjectFileSymbols library = symbolsOfObjectFile(libraryPath, std::nullopt, true); library.read)
        addExports(library, "exports of " + lastPathComponent(libraryPath));
  }
  beginResetModel();
  root_ = std::move(root);
  endResetModel();
}

const SymbolsModel::Item* SymbolsModel::itemOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<const Item*>(index.internalPointer()) : root_.get();
}

std::string SymbolsModel::rawNameOf(const QModelIndex& index) const {
  return index.isValid() ? itemOf(index)->raw : std::string();
}

Severity SymbolsModel::severityOf(const QModelIndex& index) const {
  return index.isValid() ? itemOf(index)->severity : Severity::None;
}

QModelIndex SymbolsModel::index(int row, int column, const QModelIndex& parent) const {
  const Item* item = itemOf(parent);
  if (row < 0 || column < 0 || column >= ColumnCount || row >= static_cast<int>(item->children.size())) return {};
  return createIndex(row, column, item->children[static_cast<std::size_t>(row)].get());
}

QModelIndex SymbolsModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const Item* parent = itemOf(child)->parent;
  if (parent == nullptr || parent == root_.get()) return {};
  return createIndex(parent->row, 0, const_cast<Item*>(parent));
}

int SymbolsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(itemOf(parent)->children.size());
}

int SymbolsModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QVariant SymbolsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Item* item = itemOf(index);
  switch (role) {
    case Qt::DisplayRole:
      return displayString(index.column() == SymbolColumn ? item->shown : item->where);
    case Qt::ToolTipRole:
      // The raw name of a demangled one, for a search in the file's own listings.
      if (index.column() == SymbolColumn && !item->raw.empty() && item->raw != item->shown)
        return displayString(item->raw);
      return {};
    case Qt::DecorationRole:
      if (index.column() == SymbolColumn && item->severity != Severity::None) return iconForSeverity(item->severity);
      return {};
    case FilterRole:
      if (index.column() != SymbolColumn) return displayString(item->where);
      return displayString(item->raw.empty() || item->raw == item->shown ? item->shown
                                                                         : item->shown + "\n" + item->raw);
    case Qt::ForegroundRole:
      if (item->severity != Severity::None) return QBrush(colourOf(item->severity));
      return {};
    default:
      return {};
  }
}

QVariant SymbolsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == SymbolColumn ? tr("Symbol") : tr("Library");
}

}  // namespace obrelle
