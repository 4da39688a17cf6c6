#include "app/InspectionCoordinator.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "analysis/ArchiveNames.h"
#include "analysis/FileDatabase.h"
#include "analysis/FindingIgnores.h"
#include "analysis/FolderPrograms.h"
#include "analysis/SignatureMemory.h"
#include "analysis/SymbolMemory.h"
#include "app/Failure.h"
#include "app/FileListModel.h"
#include "app/SystemRoot.h"
#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "foundation/PathString.h"

namespace obrelle {

namespace {

// A file of an archive is judged by the ignore file beside the archive, and by the names it
// is shown under, as obrelle-report judges it: a line written into the unpacked copy would go
// with it, and an archive from someone else must not decide which findings are accepted.
std::string ignoreFileOf(const ArchiveNames& names, const std::string& program) {
  const std::optional<std::string> archive = names.archiveOf(program);
  return ignoreFileBeside(archive ? *archive : program);
}

// The walk of paths as they are listed: a file of an archive walked at its unpacked copy, and
// the result and the notices naming it as listed; then the findings the user accepted, in
// the program's ignore file (obrelle-report reads the same files). A rule that cannot be read
// is said, and the others still hold.
ShownWalkRef walkListed(const InspectionCoordinator::Walk& walk, const ArchiveNames& names,
                        const std::vector<std::string>& paths, WalkSettings settings) {
  std::vector<std::string> unpacked;
  for (const std::string& path : paths) unpacked.push_back(names.unpackedPath(path));
  if (settings.notice && !names.empty())
    settings.notice = [&names, notice = settings.notice](const std::string& message) {
      notice(names.shownAs(message));
    };
  WalkResult result = walk(unpacked, settings);
  const IgnoreRules rules = ignoreRulesFromFile(ignoreFileOf(names, paths.front()));
  for (const std::vector<std::string>* told : {&rules.errors, &rules.skipped})
    for (const std::string& message : *told) {
      std::fprintf(stderr, "obrelle: %s\n", message.c_str());
      if (settings.notice) settings.notice(message);
    }
  const ShownName shown = names.shownName();
  applyIgnoreRules(result, rules.rules, shown);
  return std::make_shared<const ShownWalk>(std::move(result), shown);
}

}  // namespace

InspectionCoordinator::InspectionCoordinator(FileListModel& files, QObject* parent)
    : QObject(parent), files_(files), queue_(new InspectionQueue(this)), walk_(&InspectionCoordinator::inspect) {
  connect(queue_, &InspectionQueue::busyChanged, this, &InspectionCoordinator::busyChanged);
  // An archive's folder stays while the list holds a file of it (or the archive's own row
  // waits for its programs), and goes with the last.
  connect(&files_, &QAbstractItemModel::modelReset, this, [this] { archives_.keepOnlyThoseListed(files_.paths()); });
}

InspectionCoordinator::~InspectionCoordinator() { shutDown(); }

WalkResult InspectionCoordinator::inspect(const std::vector<std::string>& paths, const WalkSettings& settings) {
  OBRELLE_PARAMETER_ASSERT(!paths.empty());
  return inspectProgram(paths, settings);
}

std::string InspectionCoordinator::ignoreFileFor(const std::string& path) const {
  return ignoreFileOf(archives_.names(), path);
}

OpenedArchives::Snapshot InspectionCoordinator::archivesFor(const std::vector<std::string>& paths) const {
  // Renaming a result costs a copy of it: only a walk that reads an archive's files pays it.
  for (const std::string& path : paths)
    if (archives_.names().archiveOf(path)) return archives_.snapshot();
  return {};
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
                                        std::function<void(const std::string&, ShownWalkRef)> stored,
                                        std::function<void(const std::string&, const std::string&)> failed,
                                        std::function<void(bool)> done, Unpacked unpacked) {
  const WalkSettings base = walkSettings();
  queue_->enqueue(
      [this, walk = walk_, paths, forget, base, stored, failed, unpacked,
       archives = archivesFor(paths)](InspectionQueue::Job& job) {
        for (const std::string& path : forget) FileDatabase::sharedInstance().removeInfoForPath(path);
        // The files of a folder's programs share libraries: each signature is hashed, and each
        // file's symbols read, once a job.
        SignatureMemory oneCheckOfEachSignature;
        SymbolMemory oneReadOfEachFilesSymbols;
        std::size_t before = 0;
        for (const std::string& path : paths) {
          if (job.cancelled()) throw WalkCancelled();
          WalkSettings settings = base;
          settings.signatureMemory = &oneCheckOfEachSignature;
          settings.symbolMemory = &oneReadOfEachFilesSymbols;
          settings.cancelled = &job.cancelled();
          settings.progress = [&job, before](std::size_t filesDone, std::size_t waiting) {
            job.setProgress(before + filesDone, waiting);
          };
          settings.notice = noticeFor(job);
          try {
            if (unpacked)
              if (std::shared_ptr<UnpackedArchive> archive = unpackedArchiveAt(path, &job.cancelled())) {
                if (job.cancelled()) throw WalkCancelled();  // cancelled while it was unpacked: gone again
                for (const LinkOutside& link : archive->linksOutside())
                  settings.notice(describeLinkOutside(path, link));
                job.post([unpacked, path, archive] { unpacked(path, archive); });
                continue;
              }
            ShownWalkRef result = walkListed(walk, archives.names, {path}, settings);
            before += result->files().size();
            job.post([stored, path, result] { stored(path, result); });
          } catch (const UnpackCancelled&) {
            throw WalkCancelled();
          } catch (const WalkCancelled&) {
            throw;
          } catch (...) {
            // One file's failure is told with its name, and the others go on.
            const std::string message = archives.names.shownAs(describeFailureOf(path, std::current_exception()));
            job.post([failed, path, message] { failed(path, message); });
          }
        }
      },
      std::move(done));
}

void InspectionCoordinator::storeIfListed(const std::string& path, ShownWalkRef result) {
  if (files_.contains(path)) files_.store(path, std::move(result));
}

void InspectionCoordinator::addFiles(const std::vector<std::string>& paths) { add(paths, true); }

void InspectionCoordinator::add(const std::vector<std::string>& paths, bool opensArchives) {
  auto batch = std::make_shared<Batch>();
  std::vector<std::string> fresh;
  for (const std::string& named : paths) {
    // Every way in (drops, dialogs, the command line, a folder's contents) comes here: one
    // spelling per file keeps it one entry ("Big.app/" and "./Big.app" are "Big.app"). A ".."
    // stays for the walk, which resolves the links before it: after a link it climbs out of
    // the link's target, not out of the folder that holds the link.
    const std::string path = pathTidiedKeepingParents(named);
    // An archive opened before is not unpacked again: its programs come back from its folder.
    if (const std::optional<std::string> folder = opensArchives ? archives_.folderOf(path) : std::nullopt) {
      addProgramsUnder(*folder, {}, lastPathComponent(path));
      continue;
    }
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
  inspectEach(
      fresh, {},
      [this](const std::string& path, ShownWalkRef result) {
        forgetPending(path);
        files_.store(path, result);
        emit resultStored();
        // Selected while it was being inspected: its result is shown now.
        if (shownSelection_ == std::vector<std::string>{path}) emit resultReady(result);
      },
      [this, batch](const std::string& path, const std::string& message) {
        forgetPending(path);
        batch->failures.push_back(displayText(path) + ": " + message);
      },
      [this, batch, fresh](bool cancelled) {
        for (const std::string& path : fresh)
          if (pendingAdds_.count(path) && !files_.contains(path)) forgetPending(path);
        endAdd(*batch, fresh, cancelled);
      },
      opensArchives ? Unpacked([this](const std::string& archive, std::shared_ptr<UnpackedArchive> unpacked) {
        archiveOpened(archive, std::move(unpacked));
      })
                    : Unpacked());
}

void InspectionCoordinator::forgetPending(const std::string& path) {
  const auto found = pendingAdds_.find(path);
  if (found != pendingAdds_.end() && --found->second == 0) {
    pendingAdds_.erase(found);
    files_.setPending(path, false);
    emit resultStored();  // a file that is not listed after all leaves at the next relist
  }
}

// The archive's row waits, grey, until its programs are listed in its place.
void InspectionCoordinator::archiveOpened(const std::string& path, std::shared_ptr<UnpackedArchive> unpacked) {
  ++pendingAdds_[path];
  addProgramsUnder(
      archives_.keep(path, std::move(unpacked)), [this, path] { forgetPending(path); }, lastPathComponent(path));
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

void InspectionCoordinator::addFolderContents(const std::string& folder) { addProgramsUnder(folder); }

void InspectionCoordinator::addProgramsUnder(const std::string& folder, std::function<void()> then,
                                             const std::string& archiveName) {
  queue_->enqueue(
      [this, folder, archiveName, base = walkSettings()](InspectionQueue::Job& job) {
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
          PackageRequirements packages = packageRequirementsUnder(folder, archiveName);
          job.post([this, folder, scan, packages = std::move(packages)]() mutable {
            keepPackageRequirements(folder, std::move(packages));
            tellFolderScan(folder, scan);
          });
        } catch (...) {
          const std::string message = describeException(std::current_exception());
          job.post([this, message] { emit failed(archives_.names().shownAs(message)); });
        }
      },
      [then = std::move(then)](bool) {
        if (then) then();
      });
}

void InspectionCoordinator::keepPackageRequirements(const std::string& folder, PackageRequirements requirements,
                                                    const std::string& replaced) {
  for (const std::string& message : requirements.unreadable) {
    const std::string shown = displayText(archives_.names().shownAs(message));
    std::fprintf(stderr, "obrelle: %s\n", shown.c_str());
    emit statusMessage(QString::fromStdString(shown));
  }
  packagesByFolder_.erase(replaced);
  if (requirements.empty())
    packagesByFolder_.erase(folder);
  else
    packagesByFolder_[folder] = std::move(requirements);
  // A new whole for the walks to come; a walk under way keeps the one it took.
  auto all = std::make_shared<PackageRequirements>();
  for (const auto& [kept, held] : packagesByFolder_) all->add(held);
  packages_ = packagesByFolder_.empty() ? nullptr : std::move(all);
}

void InspectionCoordinator::tellFolderScan(const std::string& folder, const FolderScan& scan) {
  const FolderScanLimits limits;
  const ArchiveNames& names = archives_.names();
  const std::optional<std::string> archive = names.archiveOf(names.shownAs(folder));
  const QString shown = QString::fromStdString(displayText(archive ? *archive : folder));
  if (scan.paths.empty()) {
    emit statusMessage(archive ? tr("No Mach-O file in %1").arg(shown) : tr("No Mach-O file under %1").arg(shown));
    return;
  }
  std::vector<std::string> programs;
  for (const std::string& path : scan.paths) programs.push_back(names.shownAs(path));
  add(programs, false);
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
    emit resultReady(files_.resultOf(paths.front()));
  else
    walkSelection(paths, generation);
}

// The result of several selected files is one walk over them all.
void InspectionCoordinator::walkSelection(const std::vector<std::string>& paths, std::uint64_t generation) {
  WalkSettings base = walkSettings();
  selectionWalk_ = queue_->enqueue(
      [this, walk = walk_, paths, base, generation, archives = archivesFor(paths)](InspectionQueue::Job& job) {
        WalkSettings settings = base;
        settings.cancelled = &job.cancelled();
        settings.progress = [&job](std::size_t done, std::size_t waiting) { job.setProgress(done, waiting); };
        settings.notice = noticeFor(job);
        try {
          ShownWalkRef result = walkListed(walk, archives.names, paths, settings);
          job.post([this, result, generation] {
            if (generation == selectionGeneration_) emit resultReady(result);
          });
        } catch (const WalkCancelled&) {
          throw;
        } catch (...) {
          const std::string message = archives.names.shownAs(describeException(std::current_exception()));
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
