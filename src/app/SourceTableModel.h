// The file list's model: a thin adapter that asks the controller for rows and values.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class QAbstractItemView;

namespace obrelle {

class Controller;

class SourceTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // identifiers name the columns as the controller knows them ("path" shows full paths);
  // titles are their headers.
  SourceTableModel(Controller& controller, const QAbstractItemView* view, QStringList identifiers, QStringList titles,
                   QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Drops of files, asked of the controller: only local files, and only as a copy.
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  // Bracket a change of the controller's rows, as a reload of the view.
  void beginReload() { beginResetModel(); }
  void endReload() { endResetModel(); }

 private:
  // The row a drop lands at, as the controller counts them.
  int dropRow(int row, const QModelIndex& parent) const;

  Controller& controller_;
  const QAbstractItemView* view_;
  QStringList identifiers_;
  QStringList titles_;
};

}  // namespace obrelle
