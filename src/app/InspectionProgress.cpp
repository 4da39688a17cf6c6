#include "app/InspectionProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

#include "app/InspectionCoordinator.h"

namespace obrelle {

InspectionProgress::InspectionProgress(InspectionCoordinator& inspections, QStatusBar& statusBar)
    : QObject(&statusBar), inspections_(inspections) {
  label_ = new QLabel(&statusBar);
  progressBar_ = new QProgressBar(&statusBar);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setMaximumWidth(220);
  progressBar_->setTextVisible(false);
  cancelButton_ = new QPushButton(tr("Cancel"), &statusBar);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setToolTip(tr("Stops the inspection; the files already done stay (Esc)"));
  for (QWidget* widget :
       {static_cast<QWidget*>(label_), static_cast<QWidget*>(progressBar_), static_cast<QWidget*>(cancelButton_)}) {
    statusBar.addPermanentWidget(widget);
    widget->hide();
  }
  connect(cancelButton_, &QPushButton::clicked, this, &InspectionProgress::cancelClicked);
  timer_ = new QTimer(this);
  timer_->setInterval(150);
  connect(timer_, &QTimer::timeout, this, &InspectionProgress::update);
  connect(&inspections, &InspectionCoordinator::busyChanged, this, &InspectionProgress::busyChanged);
}

void InspectionProgress::busyChanged(bool busy) {
  if (busy) {
    timer_->start();
    return;
  }
  timer_->stop();
  setShown(false);
}

void InspectionProgress::update() {
  const InspectionQueue::Progress progress = inspections_.progress();
  const auto known = static_cast<int>(std::min<std::size_t>(progress.done + progress.waiting, 1 << 30));
  progressBar_->setRange(0, std::max(known, 1));
  progressBar_->setValue(static_cast<int>(std::min<std::size_t>(progress.done, 1 << 30)));
  // The names still waiting are the most there are to do; some turn out to be files done, so
  // the total can only shrink towards the end.
  const std::size_t total = progress.done + progress.waiting;
  label_->setText(total == 1 ? tr("Inspecting: %1 of 1 file").arg(progress.done)
                             : tr("Inspecting: %1 of %2 files").arg(progress.done).arg(total));
  setShown(true);
}

void InspectionProgress::setShown(bool shown) {
  for (QWidget* widget :
       {static_cast<QWidget*>(label_), static_cast<QWidget*>(progressBar_), static_cast<QWidget*>(cancelButton_)})
    widget->setVisible(shown);
}

}  // namespace obrelle
