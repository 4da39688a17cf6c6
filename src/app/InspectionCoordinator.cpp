#include "app/InspectionCoordinator.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "analysis/FileDatabase.h"
#include "analysis/FindingIgnores.h"
#include "analysis/FolderPrograms.h"
#include "app/Failure.h"
#include "app/FileListModel.h"
#include "app/SystemRoot.h"
#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "foundation/PathString.h"

namespace obrelle {

InspectionCoordinator::InspectionCoordinator(FileListModel& files, QObject* parent)
    : QObject(parent), files_(files), queue_(new InspectionQueue(this)), walk_(&InspectionCoordinator::inspect) {
  connect(queue_, &InspectionQueue::busyChanged, this, &InspectionCoordinator::busyChanged);
}

InspectionCoordinator::~InspectionCoordinator() { shutDown(); }

InfoDictionaryRef InspectionCoordinator::inspect(const std::vector<std::string>& paths, const WalkSettings& settings) {
  OBRELLE_PARAMETER_ASSERT(!paths.empty());
  InfoDictionaryRef result = inspectProgram(paths, settings);
  // The findings the user accepted, in the file beside the program that obrelle-report reads
  // there too. A rule that cannot be read is said, and the others still hold.
  const IgnoreRules rules = ignoreRulesFromFile(ignoreFileBeside(paths.front()));
  for (const std::vector<std::string>* told : {&rules.errors, &rules.skipped})
    for (const std::string& message : *told) {
      std::fprintf(stderr, "obrelle: %s\n", message.c_str());
      if (settings.notice) settings.notice(message);
    }
  applyIgnoreRules(*result, rules.rules);
  return result;
}

std::function<void(const std::string&)> InspectionCoordinator::noticeFor(InspectionQueue::Job& job) {
  return [this, &job](const std::string& message) {
    job.post([this, message] { emit statusMessage(QString::fromStdString(message)); });
  };
}

WalkSettings InspectionCoordinator::walkSettings() const {
  WalkSettings settings;
  settings.systemRoot = systemRoot();
  settings.checkSignatures = signaturesChecked();
  settings.architecture = architecture_;
  settings.checkNotarization = notarizationChecked();
  settings.packageRequirements = packages_;
  return settings;
}

void InspectionCoordinator::inspectEach(const std::vector<std::string>& paths, const std::vector<std::string>& forget,
                                        std::function<void(const std::string&, InfoDictionaryRef)> stored,
                                        std::function<void(const std::string&, const std::string&)> failed,
                                        std::function<void(bool)> done) {
  const WalkSettings base = walkSettings();
  queue_->enqueue(
      [this, walk = walk_, paths, forget, base, stored, failed](InspectionQueue::Job& job) {
        for (const std::string& path : forget) FileDatabase::sharedInstance().removeInfoForPath(path);
        std::size_t before = 0;
        for (const std::string& path : paths) {
          if (job.cancelled()) throw WalkCancelled();
          WalkSettings settings = base;
          settings.cancelled = &job.cancelled();
          settings.progress = [&job, before](std::size_t filesDone, std::size_t waiting) {
            job.setProgress(before + filesDone, waiting);
          };
          settings.notice = noticeFor(job);
          try {
            InfoDictionaryRef result = walk({path}, settings);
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

void InspectionCoordinator::storeIfListed(const std::string& path, InfoDictionaryRef result) {
  if (files_.contains(path)) files_.store(path, std::move(result));
}

void InspectionCoordinator::addFiles(const std::vector<std::string>& paths) {
  auto batch = std::make_shared<Batch>();
  std::vector<std::string> fresh;
  for (const std::string& named : paths) {
    // Every way in (drops, dialogs, the command line, a folder's contents) comes here: one
    // spelling per file keeps it one entry ("Big.app/" and "./Big.app" are "Big.app"). A ".."
    // stays for the walk, which resolves the links before it: after a link it climbs out of
    // the link's target, not out of the folder that holds the link.
    const std::string path = pathTidiedKeepingParents(named);
    if (std::find(batch->select.begin(), batch->select.end(), path) != batch->select.end()) continue;
    batch->select.push_back(path);
    if (files_.contains(path) || pendingAdds_.count(path)) continue;
    fresh.push_back(path);
    ++pendingAdds_[path];
    files_.setPending(path, true);
  }
  if (fresh.empty()) {
    if (!batch->select.empty()) emit selectRequested(firstListed(batch->select));
    return;
  }
  // Listed at once, while they wait for their inspection.
  emit resultStored();
  auto forgetPending = [this](const std::string& path) {
    const auto found = pendingAdds_.find(path);
    if (found != pendingAdds_.end() && --found->second == 0) {
      pendingAdds_.erase(found);
      files_.setPending(path, false);
      emit resultStored();  // a file that is not listed after all leaves at the next relist
    }
  };
  inspectEach(
      fresh, {},
      [this, forgetPending](const std::string& path, InfoDictionaryRef result) {
        forgetPending(path);
        files_.store(path, result);
        emit resultStored();
        // Selected while it was being inspected: its result is shown now.
        if (shownSelection_ == std::vector<std::string>{path}) emit resultReady(result);
      },
      [batch, forgetPending](const std::string& path, const std::string& message) {
        forgetPending(path);
        batch->failures.push_back(displayText(path) + ": " + message);
      },
      [this, batch, fresh, forgetPending](bool cancelled) {
        for (const std::string& path : fresh)
          if (pendingAdds_.count(path) && !files_.contains(path)) forgetPending(path);
        endAdd(*batch, fresh, cancelled);
      });
}

// The first file added becomes the selection, so the outline shows it at once. Only the
// first: two applications dropped together are two programs, and a combined walk would take
// the first for the other's main executable. Walking several together is the user's choice.
void InspectionCoordinator::endAdd(const Batch& batch, const std::vector<std::string>& fresh, bool cancelled) {
  emit addEnded(firstListed(batch.select));
  if (!batch.failures.empty()) {
    if (batch.failures.size() > 1)
      for (const std::string& failure : batch.failures)
        std::fprintf(stderr, "obrelle: could not inspect %s\n", failure.c_str());
    emit failed(failureMessage(batch.failures));
  } else if (cancelled) {
    const auto added =
        std::count_if(fresh.begin(), fresh.end(), [this](const std::string& path) { return files_.contains(path); });
    emit statusMessage(tr("Inspection cancelled: %1 of %2 files added").arg(added).arg(fresh.size()));
  }
}

std::vector<std::string> InspectionCoordinator::firstListed(const std::vector<std::string>& paths) const {
  const auto found =
      std::find_if(paths.begin(), paths.end(), [this](const std::string& path) { return files_.contains(path); });
  if (found == paths.end()) return {};
  return {*found};
}

void InspectionCoordinator::addFolderContents(const std::string& folder) {
  queue_->enqueue(
      [this, folder, base = walkSettings()](InspectionQueue::Job& job) {
        try {
          FolderScan scan = machOFilesInFolder(folder);
          // The folder's programs, as obrelle-report --recursive finds them: a library that
          // one of them loads is shown inside it, not listed again.
          WalkSettings settings = base;
          settings.cancelled = &job.cancelled();
          scan.paths =
              programsAmong(scan.paths, settings, [&job](std::size_t reached, std::size_t found, const std::string&) {
                job.setProgress(reached, found - reached);
              });
          PackageRequirements packages = packageRequirementsUnder(folder);
          job.post([this, folder, scan, packages = std::move(packages)]() mutable {
            keepPackageRequirements(std::move(packages));
            tellFolderScan(folder, scan);
          });
        } catch (...) {
          const std::string message = describeException(std::current_exception());
          job.post([this, message] { emit failed(message); });
        }
      },
      {});
}

void InspectionCoordinator::keepPackageRequirements(PackageRequirements requirements) {
  for (const std::string& message : requirements.unreadable) {
    std::fprintf(stderr, "obrelle: %s\n", displayText(message).c_str());
    emit statusMessage(QString::fromStdString(displayText(message)));
  }
  if (requirements.empty()) return;
  auto kept = packages_ ? std::make_shared<PackageRequirements>(*packages_) : std::make_shared<PackageRequirements>();
  kept->add(std::move(requirements));
  packages_ = std::move(kept);
}

void InspectionCoordinator::tellFolderScan(const std::string& folder, const FolderScan& scan) {
  const FolderScanLimits limits;
  const QString shown = QString::fromStdString(displayText(folder));
  if (scan.paths.empty()) {
    emit statusMessage(tr("No Mach-O file under %1").arg(shown));
    return;
  }
  addFiles(scan.paths);
  if (scan.stoppedAtCount)
    emit statusMessage(tr("Only the first %1 Mach-O files under %2 are added").arg(limits.maxFiles).arg(shown));
  else if (scan.stoppedAtDepth)
    emit statusMessage(tr("Folders more than %1 deep under %2 are left out").arg(limits.maxDepth).arg(shown));
}

void InspectionCoordinator::showResultOf(const std::vector<std::string>& paths, bool force) {
  if (!force && paths == shownSelection_) return;
  shownSelection_ = paths;
  const std::uint64_t generation = ++selectionGeneration_;
  if (selectionWalk_ != 0) {
    queue_->cancel(selectionWalk_);
    selectionWalk_ = 0;
  }
  if (paths.empty())
    emit resultReady(nullptr);
  else if (paths.size() == 1)
    emit resultReady(files_.results().dictionaryForKey(paths.front()));
  else
    walkSelection(paths, generation);
}

// The result of several selected files is one walk over them all.
void InspectionCoordinator::walkSelection(const std::vector<std::string>& paths, std::uint64_t generation) {
  WalkSettings base = walkSettings();
  selectionWalk_ = queue_->enqueue(
      [this, walk = walk_, paths, base, generation](InspectionQueue::Job& job) {
        WalkSettings settings = base;
        settings.cancelled = &job.cancelled();
        settings.progress = [&job](std::size_t done, std::size_t waiting) { job.setProgress(done, waiting); };
        settings.notice = noticeFor(job);
        try {
          InfoDictionaryRef result = walk(paths, settings);
          job.post([this, result, generation] {
            if (generation == selectionGeneration_) emit resultReady(result);
          });
        } catch (const WalkCancelled&) {
          throw;
        } catch (...) {
          const std::string message = describeException(std::current_exception());
          job.post([this, message, generation] {
            if (generation == selectionGeneration_) emit failed(message);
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

void InspectionCoordinator::cancelAll() {
  queue_->cancelAll();
  emit statusMessage(tr("Inspection cancelled"));
}

void InspectionCoordinator::whenIdle(std::function<void()> f) {
  if (!isBusy()) {
    f();
    return;
  }
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(queue_, &InspectionQueue::busyChanged, this, [connection, f](bool busy) {
    if (busy) return;
    QObject::disconnect(*connection);
    f();
  });
}

}  // namespace obrelle
