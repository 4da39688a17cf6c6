// What of the dependency tree the Tree view shows: the rows that the outline's filter accepts
// (its text, "only findings", the severities shown), and the rows above them. One filter for
// both views, so switching tabs never changes what is asked.
#pragma once

#include <QSortFilterProxyModel>

namespace obrelle {

class DependencyTreeModel;
class ResultsFilterModel;

class DependencyTreeFilterModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  // rules must outlive this model; call refilter() whenever they change.
  DependencyTreeFilterModel(const ResultsFilterModel& rules, QObject* parent = nullptr);

  void setTree(DependencyTreeModel* tree);
  void refilter();
  // Whether the rules accept the tree's row itself, not only for a row beneath it.
  bool acceptsOwnRow(const QModelIndex& treeIndex) const;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  const ResultsFilterModel& rules_;
  DependencyTreeModel* tree_ = nullptr;
};

}  // namespace obrelle
