// The file list's model: the dropped files and the result of each one's own inspection,
// listed by path. Takes drops of local files.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/ShownWalk.h"
#include "app/Severity.h"

namespace obrelle {

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit FileListModel(QObject* parent = nullptr);

  // identifiers name the columns ("path" shows full paths, any other the file's name);
  // titles are their headers.
  void setColumns(QStringList identifiers, QStringList titles);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Drops of files: only local files, and only as a copy.
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  // The dropped files that the list takes: local file URLs, in the drag's order.
  static std::vector<std::string> localFilePaths(const QMimeData& data);

  // Every stored result, under its path, listed or not yet.
  const std::map<std::string, ShownWalkRef>& results() const { return results_; }
  bool contains(const std::string& path) const { return results_.count(path) != 0; }
  // The stored result of path; none when there is none.
  ShownWalkRef resultOf(const std::string& path) const;
  // The listed paths, in the rows' order.
  const std::vector<std::string>& paths() const { return paths_; }
  // The row of a listed path, or -1.
  int rowOfPath(const std::string& path) const;
  // The worst finding of a listed file's whole result.
  Severity severityAt(int row) const;

  // The main executable of a walk over several listed files, shown in bold; empty for
  // none. It is marked wherever it is listed, now and after a relist.
  void setMainExecutable(const std::string& path);
  const std::string& mainExecutable() const { return mainExecutable_; }

  // A file added whose inspection runs or waits: listed, without a result, until its result is
  // stored or the inspection ends without one. The rows change at the next relist().
  void setPending(const std::string& path, bool pending);
  bool isPendingAt(int row) const;
  // Keep or drop results; the rows change at the next relist().
  void store(const std::string& path, ShownWalkRef result);
  void remove(const std::vector<std::string>& paths);
  // Lists the stored results by path, as a reset.
  void relist();

 signals:
  // Local files dropped on the list, in the drag's order.
  void filesDropped(const std::vector<std::string>& paths);

 private:
  QStringList identifiers_;
  QStringList titles_;
  std::map<std::string, ShownWalkRef> results_;
  std::map<std::string, Severity> severities_;
  std::set<std::string> pending_;
  std::string mainExecutable_;
  // The rows count from these sorted paths, not from the results they are sorted from: the
  // two differ between storing a result and the relist, and a view must not see a row count
  // change that was not announced.
  std::vector<std::string> paths_;
};

}  // namespace obrelle
