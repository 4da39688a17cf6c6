// The inspections the window asks for: adding files and folders, reloading, the selection's
// combined walk, and their progress and cancellation. Every walk runs on the inspection
// thread (app/InspectionQueue.h); what it finds comes back here on the window's thread.
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <set>

#include "analysis/FileDatabase.h"
#include "analysis/FolderScan.h"
#include "app/Controller.h"
#include "app/InspectionQueue.h"
#include "foundation/DisplayText.h"
#include "foundation/PathString.h"

namespace obrelle {

// The files of one add, on the window's thread: which to select at the end, which failed.
struct Controller::AddBatch {
  std::vector<std::string> select;
  std::vector<std::string> failures;
};

namespace {

// Several failures in one message for the status bar; each also went to standard error.
std::string failureMessage(const std::vector<std::string>& failures) {
  if (failures.size() == 1) return "Could not inspect " + failures.front();
  return "Could not inspect " + std::to_string(failures.size()) + " files: " + componentsJoinedByString(failures, "; ");
}

}  // namespace

void Controller::inspectEach(const std::vector<std::string>& paths, const std::vector<std::string>& forget,
                             std::function<void(const std::string&, InfoDictionaryRef)> stored,
                             std::function<void(const std::string&, const std::string&)> failed,
                             std::function<void(bool)> done) {
  const WalkSettings base = walkSettings();
  inspections_->enqueue(
      [this, paths, forget, base, stored, failed](InspectionQueue::Job& job) {
        for (const std::string& path : forget) FileDatabase::sharedInstance().removeInfoForPath(path);
        std::size_t before = 0;
        for (const std::string& path : paths) {
          if (job.cancelled()) throw WalkCancelled();
          WalkSettings settings = base;
          settings.cancelled = &job.cancelled();
          settings.progress = [&job, before](std::size_t filesDone, std::size_t waiting) {
            job.setProgress(before + filesDone, waiting);
          };
          try {
            InfoDictionaryRef result = getMasterInfoForPaths({path}, settings);
            before += result->size();
            job.post([stored, path, result] { stored(path, result); });
          } catch (const WalkCancelled&) {
            throw;
          } catch (...) {
            // One file's failure is told with its name, and the others go on.
            const std::string message = describeException(std::current_exception());
            job.post([failed, path, message] { failed(path, message); });
          }
        }
      },
      std::move(done));
}

void Controller::storeResult(const std::string& path, InfoDictionaryRef result) {
  sourceSeverities_[path] = worstSeverityOf(*result);
  source_->setObject(InfoValue(std::move(result)), path);
}

void Controller::scheduleSourceSync() {
  if (!sourceSyncTimer_->isActive()) sourceSyncTimer_->start();
}

void Controller::flushSourceSync() {
  if (!sourceSyncTimer_->isActive()) return;
  sourceSyncTimer_->stop();
  syncSourceView();
}

void Controller::addFile(const std::string& path) { addFiles({path}); }

void Controller::addFiles(const std::vector<std::string>& paths) {
  auto batch = std::make_shared<AddBatch>();
  std::vector<std::string> fresh;
  for (const std::string& path : paths) {
    if (std::find(batch->select.begin(), batch->select.end(), path) != batch->select.end()) continue;
    batch->select.push_back(path);
    if (source_->contains(path) || pendingAdds_.count(path)) continue;
    fresh.push_back(path);
    ++pendingAdds_[path];
  }
  if (fresh.empty()) {
    if (!batch->select.empty()) selectSourcePaths(batch->select);
    return;
  }
  auto forgetPending = [this](const std::string& path) {
    const auto found = pendingAdds_.find(path);
    if (found != pendingAdds_.end() && --found->second == 0) pendingAdds_.erase(found);
  };
  inspectEach(
      fresh, {},
      [this, forgetPending](const std::string& path, InfoDictionaryRef result) {
        forgetPending(path);
        storeResult(path, std::move(result));
        scheduleSourceSync();
      },
      [batch, forgetPending](const std::string& path, const std::string& message) {
        forgetPending(path);
        batch->failures.push_back(displayText(path) + ": " + message);
      },
      [this, batch, fresh, forgetPending](bool cancelled) {
        flushSourceSync();
        std::size_t added = 0;
        for (const std::string& path : fresh) {
          if (source_->contains(path)) ++added;
          if (pendingAdds_.count(path) && !source_->contains(path)) forgetPending(path);
        }
        // The files just added become the selection, so the outline shows them.
        selectSourcePaths(batch->select);
        if (!batch->failures.empty()) {
          for (const std::string& failure : batch->failures)
            if (batch->failures.size() > 1) std::fprintf(stderr, "obrelle: could not inspect %s\n", failure.c_str());
          presentError(failureMessage(batch->failures));
        } else if (cancelled) {
          window_->statusBar()->showMessage(
              tr("Inspection cancelled: %1 of %2 files added").arg(added).arg(fresh.size()));
        }
      });
}

void Controller::addFolderContents(const std::string& folder) {
  inspections_->enqueue(
      [this, folder](InspectionQueue::Job& job) {
        try {
          const FolderScan scan = machOFilesInFolder(folder);
          job.post([this, folder, scan] {
            const FolderScanLimits limits;
            if (scan.paths.empty()) {
              window_->statusBar()->showMessage(
                  tr("No Mach-O file under %1").arg(QString::fromStdString(displayText(folder))));
              return;
            }
            addFiles(scan.paths);
            if (scan.stoppedAtCount)
              window_->statusBar()->showMessage(tr("Only the first %1 Mach-O files under %2 are added")
                                                    .arg(limits.maxFiles)
                                                    .arg(QString::fromStdString(displayText(folder))));
            else if (scan.stoppedAtDepth)
              window_->statusBar()->showMessage(tr("Folders more than %1 deep under %2 are left out")
                                                    .arg(limits.maxDepth)
                                                    .arg(QString::fromStdString(displayText(folder))));
          });
        } catch (...) {
          const std::string message = describeException(std::current_exception());
          job.post([this, message] { presentError(message); });
        }
      },
      {});
}

void Controller::reloadSelectedFiles() {
  const std::vector<std::string> paths = selectedSourcePaths();
  if (paths.empty()) {
    window_->statusBar()->showMessage(tr("Select the files to reload"));
    return;
  }
  // Every file a result holds may have changed on disk: its own record and the records of
  // all it loads leave the cache, under their keys and their paths.
  std::set<std::string> forget;
  for (const std::string& path : paths) {
    const InfoDictionaryRef deepInfo = source_->dictionaryForKey(path);
    if (!deepInfo) continue;
    for (const auto& [key, value] : *deepInfo) {
      forget.insert(key);
      if (const InfoDictionaryRef record = value.dictionary())
        if (const std::string* recordPath = record->stringForKey("path")) forget.insert(*recordPath);
    }
  }
  auto batch = std::make_shared<AddBatch>();
  inspectEach(
      paths, std::vector<std::string>(forget.begin(), forget.end()),
      [this](const std::string& path, InfoDictionaryRef result) {
        // A file removed from the list meanwhile stays removed.
        if (source_->contains(path)) storeResult(path, std::move(result));
      },
      [batch](const std::string& path, const std::string& message) {
        batch->failures.push_back(displayText(path) + ": " + message);
      },
      [this, batch, count = paths.size()](bool cancelled) {
        syncSourceView();
        showSelection(true);
        if (!batch->failures.empty())
          presentError(failureMessage(batch->failures));
        else if (!cancelled)
          window_->statusBar()->showMessage(count == 1 ? tr("Reloaded 1 file from disk")
                                                       : tr("Reloaded %1 files from disk").arg(count));
      });
}

// The master of several selected files is one walk over them all; a newer selection
// cancels it.
void Controller::showSelection(bool force) {
  const std::vector<std::string> paths = selectedSourcePaths();
  if (!force && paths == shownSelection_) return;
  shownSelection_ = paths;
  const std::uint64_t generation = ++selectionGeneration_;
  if (selectionWalk_ != 0) {
    inspections_->cancel(selectionWalk_);
    selectionWalk_ = 0;
  }
  if (paths.empty()) {
    setMaster(nullptr);
    return;
  }
  if (paths.size() == 1) {
    setMaster(source_->dictionaryForKey(paths.front()));
    return;
  }
  WalkSettings base = walkSettings();
  selectionWalk_ = inspections_->enqueue(
      [this, paths, base, generation](InspectionQueue::Job& job) {
        WalkSettings settings = base;
        settings.cancelled = &job.cancelled();
        settings.progress = [&job](std::size_t done, std::size_t waiting) { job.setProgress(done, waiting); };
        try {
          InfoDictionaryRef master = getMasterInfoForPaths(paths, settings);
          job.post([this, master, generation] {
            if (generation == selectionGeneration_) runHandler([&] { setMaster(master); });
          });
        } catch (const WalkCancelled&) {
          throw;
        } catch (...) {
          const std::string message = describeException(std::current_exception());
          job.post([this, message, generation] {
            if (generation == selectionGeneration_) presentError(message);
          });
        }
      },
      [this, generation](bool cancelled) {
        if (generation != selectionGeneration_) return;
        selectionWalk_ = 0;
        // Shown again when the selection is next looked at.
        if (cancelled) shownSelection_.clear();
      });
}

void Controller::cancelInspections() {
  inspections_->cancelAll();
  window_->statusBar()->showMessage(tr("Inspection cancelled"));
}

bool Controller::isInspecting() const { return inspections_->isBusy(); }

void Controller::whenInspectionsEnd(std::function<void()> f) {
  if (!isInspecting()) {
    f();
    return;
  }
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(inspections_, &InspectionQueue::busyChanged, this, [connection, f](bool busy) {
    if (busy) return;
    QObject::disconnect(*connection);
    f();
  });
}

void Controller::endInspections() {
  if (inspections_ != nullptr) inspections_->shutDown();
}

// The progress shows only for an inspection that takes a moment, so a quick one does not
// make the status bar flicker.
void Controller::setInspectionsShown(bool busy) {
  if (busy) {
    progressTimer_->start();
    return;
  }
  progressTimer_->stop();
  for (QWidget* widget : {static_cast<QWidget*>(progressLabel_), static_cast<QWidget*>(progressBar_),
                          static_cast<QWidget*>(cancelButton_)})
    widget->hide();
}

void Controller::updateProgress() {
  const InspectionQueue::Progress progress = inspections_->progress();
  const auto known = static_cast<int>(std::min<std::size_t>(progress.done + progress.waiting, 1 << 30));
  progressBar_->setRange(0, std::max(known, 1));
  progressBar_->setValue(static_cast<int>(std::min<std::size_t>(progress.done, 1 << 30)));
  progressLabel_->setText(
      tr("Inspecting: %1 done").arg(progress.done == 1 ? tr("1 file") : tr("%1 files").arg(progress.done)));
  for (QWidget* widget : {static_cast<QWidget*>(progressLabel_), static_cast<QWidget*>(progressBar_),
                          static_cast<QWidget*>(cancelButton_)})
    widget->show();
}

void Controller::addFolderContentsFromDialog() {
  const QString chosen = QFileDialog::getExistingDirectory(window_.get(), tr("Add Folder Contents"));
  if (!chosen.isEmpty()) addFolderContents(chosen.toStdString());
}

}  // namespace obrelle
