// The Problems list as a pane of its own: a dock under the results that owns its model and its
// view, lists each error and warning once, the worst first, and says which one is chosen.
#pragma once

#include <QDockWidget>

#include <string>

#include "analysis/ShownWalk.h"

class QTreeView;

namespace obrelle {

class ProblemsModel;
struct Problem;

class ProblemsPane : public QDockWidget {
  Q_OBJECT

 public:
  explicit ProblemsPane(QWidget* parent = nullptr);

  // The problems of result (none: no problems), whose main executable's findings come first.
  void showResult(const ShownWalkRef& result, const std::string& mainExecutable);
  // Makes the problem step rows after the current one current (before it, for a negative
  // step), round the end of the list; false when there is none.
  bool moveBy(int step);

  ProblemsModel& model() const { return *model_; }
  QTreeView* view() const { return view_; }

 signals:
  // A click, Return or a move with the keys chose the problem at row.
  void problemChosen(int row);

 private:
  ProblemsModel* model_;
  QTreeView* view_;
};

}  // namespace obrelle
