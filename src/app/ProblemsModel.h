// The Problems list's model: a result's errors and warnings, each problem once, the worst
// first (analysis/ProblemList.h), in three columns: the code, what it is about, the text.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "analysis/ProblemList.h"

namespace obrelle {

class ProblemsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { CodeColumn, SubjectColumn, TextColumn, ColumnCount };

  explicit ProblemsModel(QObject* parent = nullptr);

  // none: no problems.
  void setResult(const ShownWalkRef& result, const std::string& mainExecutable);
  const Problem* problemAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<Problem> problems_;
};

}  // namespace obrelle
