// A line over an item view while it shows no row, saying how to fill it: an empty list is
// otherwise a grey box that does not say it takes drops.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAbstractItemView;
class QLabel;
class QWidget;

namespace obrelle {

class EmptyViewHint : public QObject {
  Q_OBJECT

 public:
  // text says what to show while the view's model has no top-level row (none when empty);
  // it is asked again whenever the rows change and at update(). The view's model must be set.
  EmptyViewHint(QAbstractItemView& view, std::function<QString()> text, const QString& objectName);

  // Shows the hint or hides it, for what the view and text say now.
  void update();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractItemView& view_;
  // Kept, not asked of the view: its viewport's last events come while the view is being
  // destroyed, when it is no longer a view to ask.
  QWidget* viewport_;
  std::function<QString()> text_;
  QLabel* label_ = nullptr;
};

}  // namespace obrelle
