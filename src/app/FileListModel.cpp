#include "app/FileListModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include "app/DisplayString.h"
#include "foundation/PathString.h"

namespace obrelle {

namespace {

QFont boldFont() {
  QFont font;
  font.setBold(true);
  return font;
}

}  // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

void FileListModel::setColumns(QStringList identifiers, QStringList titles) {
  beginResetModel();
  identifiers_ = std::move(identifiers);
  titles_ = std::move(titles);
  endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(paths_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(identifiers_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const std::string& path = paths_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return displayString(identifiers_.at(index.column()) == QLatin1String("path") ? path : lastPathComponent(path));
    case Qt::DecorationRole:  // the worst finding of the file's whole result
      if (index.column() != 0) return {};
      if (const Severity severity = severityAt(index.row()); severity != Severity::None)
        return iconForSeverity(severity);
      return {};
    case Qt::ToolTipRole:  // the whole path, where a column shows only the name
      if (!contains(path)) return tr("%1 (being inspected)").arg(displayString(path));
      return displayString(path);
    case Qt::ForegroundRole:  // a file being inspected is there, not yet judged
      if (!contains(path)) return QBrush(QColor(128, 128, 128));
      return {};
    case Qt::FontRole:
      return path == mainExecutable_ ? boldFont() : QVariant();
    default:
      return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles_.size()) return {};
  return titles_.at(section);
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  // Files may be dropped on a row and on the empty space below the rows alike.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsDropEnabled;
}

// None named: the view would take every drag of a named type as soon as it enters, and a web
// address comes as a list of URLs too. canDropMimeData decides for each drag instead.
QStringList FileListModel::mimeTypes() const { return {}; }

Qt::DropActions FileListModel::supportedDropActions() const { return Qt::CopyAction; }

bool FileListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex&) const {
  // Only a copy: a file manager that proposes a move must never delete the dropped files.
  return data != nullptr && action == Qt::CopyAction && !localFilePaths(*data).empty();
}

bool FileListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  // The drop is taken even when inspecting a file fails: whoever adds the files tells why.
  emit filesDropped(localFilePaths(*data));
  return true;
}

std::vector<std::string> FileListModel::localFilePaths(const QMimeData& data) {
  std::vector<std::string> paths;
  if (!data.hasUrls()) return paths;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(url.toLocalFile().toStdString());
  }
  return paths;
}

int FileListModel::rowOfPath(const std::string& path) const {
  const auto found = std::lower_bound(paths_.begin(), paths_.end(), path);
  return found == paths_.end() || *found != path ? -1 : static_cast<int>(found - paths_.begin());
}

Severity FileListModel::severityAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= paths_.size()) return Severity::None;
  const auto found = severities_.find(paths_[static_cast<std::size_t>(row)]);
  return found == severities_.end() ? Severity::None : found->second;
}

void FileListModel::setMainExecutable(const std::string& path) {
  if (path == mainExecutable_) return;
  const int before = rowOfPath(mainExecutable_);
  mainExecutable_ = path;
  for (const int row : {before, rowOfPath(mainExecutable_)})
    if (row >= 0 && columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::FontRole});
}

ShownWalkRef FileListModel::resultOf(const std::string& path) const {
  const auto found = results_.find(path);
  return found == results_.end() ? nullptr : found->second;
}

void FileListModel::store(const std::string& path, ShownWalkRef result) {
  Severity worst = Severity::None;
  for (const auto& [key, file] : result->files()) worst = std::max(worst, worstSeverityOf(file));
  severities_[path] = worst;
  results_[path] = std::move(result);
}

void FileListModel::remove(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    results_.erase(path);
    severities_.erase(path);
  }
}

void FileListModel::setPending(const std::string& path, bool pending) {
  if (pending)
    pending_.insert(path);
  else
    pending_.erase(path);
}

bool FileListModel::isPendingAt(int row) const {
  return row >= 0 && row < rowCount() && !contains(paths_[static_cast<std::size_t>(row)]);
}

void FileListModel::relist() {
  std::vector<std::string> paths;
  paths.reserve(results_.size() + pending_.size());
  for (const auto& entry : results_) paths.push_back(entry.first);
  for (const std::string& path : pending_)
    if (!contains(path)) paths.push_back(path);
  std::sort(paths.begin(), paths.end());  // by character code, case-sensitive
  beginResetModel();
  paths_ = std::move(paths);
  endResetModel();
}

}  // namespace obrelle
