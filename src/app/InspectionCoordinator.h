// The window's inspections: adding files, folders and archives, reloading, the system root's new
// judgement of every listed file, the combined walk of a selection, and their progress and
// cancellation. Every walk runs on the inspection thread (app/InspectionQueue.h); what it finds
// comes back on the window's thread, into the file list or as a signal.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/FolderScan.h"
#include "analysis/PackageRequirements.h"
#include "analysis/ProgramInspection.h"
#include "analysis/ShownWalk.h"
#include "analysis/Walk.h"
#include "app/InspectionQueue.h"
#include "app/OpenedArchives.h"

namespace obrelle {

class FileListModel;

class InspectionCoordinator : public QObject {
  Q_OBJECT

 public:
  // One walk and analysis over the paths together; the first is the executable. Runs on the
  // inspection thread and must touch nothing of the window. The paths are files on disk: a
  // file of an archive is walked at its unpacked copy, and the result named as listed after.
  using Walk = std::function<WalkResult(const std::vector<std::string>& paths, const WalkSettings& settings)>;

  explicit InspectionCoordinator(FileListModel& files, QObject* parent = nullptr);
  // Ends the inspections first, so nothing a walk hands back meets a half-gone window.
  ~InspectionCoordinator() override;

  // The inspection's own walk: inspectProgram. The findings that the program's ignore file
  // (ignoreFileFor) accepts are moved under "ignored" after every walk.
  static WalkResult inspect(const std::vector<std::string>& paths, const WalkSettings& settings);
  // In place of the inspection's own walk, so that a test can watch which walks run. Set
  // before the first inspection.
  void setWalk(Walk walk) { walk_ = std::move(walk); }
  // The settings of the next walk: the system root, and what the packages of the folders
  // added promise of their files.
  WalkSettings walkSettings() const;

  // Inspects each path not listed yet on its own, in order, and lists each as its inspection
  // ends; each is taken without redundant components first (foundation/PathString.h), so one
  // file is one entry however it was named. A path whose inspection fails is not listed; the
  // message names it, and the paths after it are still inspected. At the end the first of
  // the given paths that is listed becomes the selection, alone: each program added is
  // shown as walked on its own. A path that is an archive (analysis/ArchiveUnpack.h) is
  // unpacked on the inspection thread and stands for its programs, found as a folder's and
  // listed under the archive's name ("Name.zip!/inside/path"); a disk image, or an archive
  // refused while it is unpacked, fails as a file that cannot be inspected does.
  void addFiles(const std::vector<std::string>& paths);
  // The programs of folder (analysis/FolderPrograms.h), added as files; the wheels and npm
  // packages in it judge their files (analysis/PackageRequirements.h) from then on.
  void addFolderContents(const std::string& folder);
  // The archives whose programs are listed: their unpacked folders, kept while the list holds
  // a file of theirs, and the names of their files.
  const OpenedArchives& archives() const { return archives_; }
  // The ignore file that judges the program listed as path: beside it, or, for a file of an
  // archive, beside the archive.
  std::string ignoreFileFor(const std::string& path) const;
  // Inspects the paths again from disk: the cached records of each and of every file its
  // result holds are dropped first, and the archive of a file of one is unpacked again. done, when given, is what the
  // status bar says once it is over, in place of how many files were reloaded.
  void reload(const std::vector<std::string>& paths, const QString& done = {});
  // The result of the selected paths: a listed file's own, or one walk over several; a newer
  // selection cancels it. force: also when the selection is the one shown.
  void showResultOf(const std::vector<std::string>& paths, bool force);

  // The system root (app/SystemRoot.h). Setting it keeps it and inspects every listed file
  // again under it; a folder that is no system root (analysis/SystemLibraries.h) is refused
  // with a message that says what one is, and the choice before it stays.
  std::optional<std::string> systemRoot() const;
  void setSystemRoot(const std::optional<std::string>& root);
  // Whether code signatures are checked (app/SystemRoot.h); a change inspects every listed
  // file again.
  void setSignaturesChecked(bool checked);
  // The one architecture whose slices are inspected, as obrelle-report's --arch; none: every
  // architecture of each main executable. A change inspects every listed file again.
  const std::optional<std::string>& architecture() const { return architecture_; }
  void setArchitecture(const std::optional<std::string>& architecture);
  // Whether every file is checked for notarization (app/SystemRoot.h); a change inspects
  // every listed file again.
  void setNotarizationChecked(bool checked);

  // Cancels the inspection that runs and those that wait; what was done stays.
  void cancelAll();
  bool isBusy() const { return queue_->isBusy(); }
  InspectionQueue::Progress progress() const { return queue_->progress(); }
  // Runs f once no inspection runs or waits (at once when none does).
  void whenIdle(std::function<void()> f);
  // Cancels everything and waits for the inspection thread; nothing is inspected after it.
  void shutDown() { queue_->shutDown(); }

 signals:
  void busyChanged(bool busy);
  // A result went into the file list; it is listed at the next relist.
  void resultStored();
  // An add ended: the list is to be relisted now and these paths (at most one) selected.
  void addEnded(const std::vector<std::string>& select);
  // An add that inspects nothing: these listed paths (at most one) are to be selected.
  void selectRequested(const std::vector<std::string>& paths);
  // Files listed before were inspected again: the list is to be relisted, the selection's
  // result shown again.
  void reinspected();
  // The result the selection shows; null for none.
  void resultReady(const ShownWalkRef& result);
  void statusMessage(const QString& message);
  // A new system root was kept, or none.
  void systemRootChanged();
  // A failure for standard error and the status bar.
  void failed(const std::string& message);

 private:
  // Every listed file inspected again, under settings that changed; message for the status bar.
  void reinspectAll(const QString& message);
  // The files of one add or reload, on the window's thread: which to select at the end,
  // which failed.
  struct Batch {
    std::vector<std::string> select;
    std::vector<std::string> failures;
  };
  // An archive unpacked on the inspection thread, for the window's thread.
  using Unpacked = std::function<void(const std::string& archive, std::shared_ptr<UnpackedArchive> unpacked)>;
  // Queues walks of paths, each on its own; stored(path, result) runs on the window's thread
  // for each result, failed(path, message) for each failure, done(cancelled) at the end. With
  // unpacked, a path that is an archive is unpacked and handed to it rather than walked.
  void inspectEach(const std::vector<std::string>& paths, const std::vector<std::string>& forget,
                   std::function<void(const std::string&, ShownWalkRef)> stored,
                   std::function<void(const std::string&, const std::string&)> failed, std::function<void(bool)> done,
                   Unpacked unpacked = {});
  // addFiles; opensArchives: a path may be an archive (no path of a folder's programs is).
  void add(const std::vector<std::string>& paths, bool opensArchives);
  // A path added leaves the pending ones once each add that waits for it has ended.
  void forgetPending(const std::string& path);
  // Keeps the archive that was added as path and adds its programs in place of its row.
  void archiveOpened(const std::string& path, std::shared_ptr<UnpackedArchive> unpacked);
  // The programs under folder, added as files under the names they are shown by (a file of
  // an archive's, shown); then(), when given, once they are added or none were found. The
  // packages in it judge its files from then on; archiveName: the name of the archive folder
  // was unpacked from, which stands for a wheel's tags where its WHEEL file is missing.
  void addProgramsUnder(const std::string& folder, std::function<void()> then = {},
                        const std::string& archiveName = {});
  // Unpacks again the archives that paths are files of, into the batch's failures when one
  // cannot be; then() once they are, on the window's thread.
  void unpackAgain(const std::vector<std::string>& paths, const std::shared_ptr<Batch>& batch,
                   std::function<void()> then);
  // Stores the result of a path still listed: a file removed meanwhile stays removed.
  void storeIfListed(const std::string& path, ShownWalkRef result);
  void endAdd(const Batch& batch, const std::vector<std::string>& fresh, bool cancelled);
  // The first of paths that is listed, alone; none when none is.
  std::vector<std::string> firstListed(const std::vector<std::string>& paths) const;
  void walkSelection(const std::vector<std::string>& paths, std::uint64_t generation);
  // A walk's notices (WalkSettings::notice), from the inspection thread to the status bar.
  std::function<void(const std::string&)> noticeFor(InspectionQueue::Job& job);
  void tellFolderScan(const std::string& folder, const FolderScan& scan);
  // Keeps what the packages under folder promise, in place of what was kept for it before,
  // or for replaced (the folder an archive was unpacked into before Reload), and says which
  // of their files could not be read.
  void keepPackageRequirements(const std::string& folder, PackageRequirements requirements,
                               const std::string& replaced = {});
  // Where each listed path is read, for a walk: its unpacked copy for a file of an archive.
  OpenedArchives::Snapshot archivesFor(const std::vector<std::string>& paths) const;

  FileListModel& files_;
  OpenedArchives archives_;  // after the queue has ended (shutDown), the folders go with it
  InspectionQueue* queue_ = nullptr;
  std::optional<std::string> architecture_;  // for this run only: a new window checks them all
  Walk walk_;

  // The selection whose result is shown, and the walk that makes it, if one runs.
  std::vector<std::string> shownSelection_;
  std::uint64_t selectionWalk_ = 0;
  std::uint64_t selectionGeneration_ = 0;
  // Paths queued for adding and not yet listed, so a second drop does not add them twice.
  std::map<std::string, int> pendingAdds_;
  // Of every folder added, for each walk; replaced whole, never changed, as walks share it.
  std::shared_ptr<const PackageRequirements> packages_;
  std::map<std::string, PackageRequirements> packagesByFolder_;  // what packages_ is made of
};

}  // namespace obrelle
