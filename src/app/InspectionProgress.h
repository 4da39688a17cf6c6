// The status bar's part of an inspection: how many files are done, a bar, and Cancel. It
// shows only for an inspection that takes a moment, so a quick one does not make the status
// bar flicker.
#pragma once

#include <QObject>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

namespace obrelle {

class InspectionCoordinator;

class InspectionProgress : public QObject {
  Q_OBJECT

 public:
  // Adds its widgets, hidden, at the right of the status bar.
  InspectionProgress(InspectionCoordinator& inspections, QStatusBar& statusBar);

  QProgressBar* progressBar() const { return progressBar_; }
  QPushButton* cancelButton() const { return cancelButton_; }

 signals:
  void cancelClicked();

 private:
  void busyChanged(bool busy);
  void update();
  void setShown(bool shown);

  InspectionCoordinator& inspections_;
  QLabel* label_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace obrelle
