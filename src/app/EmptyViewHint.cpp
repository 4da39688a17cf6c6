#include "app/EmptyViewHint.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>

namespace obrelle {

EmptyViewHint::EmptyViewHint(QAbstractItemView& view, std::function<QString()> text, const QString& objectName)
    : QObject(&view), view_(view), viewport_(view.viewport()), text_(std::move(text)), label_(new QLabel(viewport_)) {
  label_->setObjectName(objectName);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  label_->setMargin(12);
  label_->setForegroundRole(QPalette::PlaceholderText);
  // Drops and clicks go through to the view beneath.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  viewport_->installEventFilter(this);
  const QAbstractItemModel* model = view.model();
  connect(model, &QAbstractItemModel::modelReset, this, &EmptyViewHint::update);
  connect(model, &QAbstractItemModel::layoutChanged, this, &EmptyViewHint::update);
  connect(model, &QAbstractItemModel::rowsInserted, this, &EmptyViewHint::update);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &EmptyViewHint::update);
  update();
}

void EmptyViewHint::update() {
  const QString text = view_.model()->rowCount() == 0 ? text_() : QString();
  label_->setText(text);
  label_->setGeometry(viewport_->rect());
  label_->setVisible(!text.isEmpty());
}

bool EmptyViewHint::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && event->type() == QEvent::Resize) label_->setGeometry(viewport_->rect());
  return QObject::eventFilter(watched, event);
}

}  // namespace obrelle
