// Inspecting listed files again: Reload reads them from disk, a new system root judges them
// again.
#include <memory>
#include <set>

#include "analysis/ArchiveNames.h"
#include "analysis/PackageRequirements.h"
#include "analysis/SystemLibraries.h"
#include "app/Failure.h"
#include "app/FileListModel.h"
#include "app/InspectionCoordinator.h"
#include "app/SystemRoot.h"
#include "foundation/DisplayText.h"
#include "foundation/Exception.h"
#include "foundation/PathString.h"
#include "foundation/Records.h"

namespace obrelle {

void InspectionCoordinator::reload(const std::vector<std::string>& paths, const QString& done) {
  if (paths.empty()) {
    emit statusMessage(tr("Select the files to reload"));
    return;
  }
  // Every file a result holds may have changed on disk: its own record and the records of
  // all it loads leave the cache, under their keys and their paths (a file of an archive's
  // under its unpacked copy's).
  const ArchiveNames& names = archives_.names();
  std::set<std::string> forget;
  for (const std::string& path : paths) {
    const ShownWalkRef result = files_.resultOf(path);
    if (!result) continue;
    for (const auto& [key, file] : result->files()) {
      forget.insert(names.unpackedPath(key));
      forget.insert(names.unpackedPath(result->shown(file.path())));
    }
  }
  auto batch = std::make_shared<Batch>();
  unpackAgain(paths, batch,
              [this, paths, batch, forget = std::vector<std::string>(forget.begin(), forget.end()), done] {
                inspectEach(
                    paths, forget,
                    [this](const std::string& path, ShownWalkRef result) { storeIfListed(path, std::move(result)); },
                    [batch](const std::string& path, const std::string& message) {
                      batch->failures.push_back(displayText(path) + ": " + message);
                    },
                    [this, batch, count = paths.size(), done](bool cancelled) {
                      emit reinspected();
                      if (!batch->failures.empty())
                        emit failed(failureMessage(batch->failures));
                      else if (!cancelled && !done.isEmpty())
                        emit statusMessage(done);
                      else if (!cancelled)
                        emit statusMessage(count == 1 ? tr("Reloaded 1 file from disk")
                                                      : tr("Reloaded %1 files from disk").arg(count));
                    });
              });
}

// The unpacked copy never changes; the archive may have been made anew since it was opened,
// so Reload reads the archive itself. One that cannot be unpacked now keeps the copy it had.
void InspectionCoordinator::unpackAgain(const std::vector<std::string>& paths, const std::shared_ptr<Batch>& batch,
                                        std::function<void()> then) {
  std::set<std::string> archives;
  for (const std::string& path : paths)
    if (const std::optional<std::string> archive = archives_.names().archiveOf(path)) archives.insert(*archive);
  if (archives.empty()) return then();
  queue_->enqueue(
      [this, batch, archives](InspectionQueue::Job& job) {
        for (const std::string& archive : archives) {
          if (job.cancelled()) throw WalkCancelled();
          try {
            std::shared_ptr<UnpackedArchive> unpacked = unpackedArchiveAt(archive, &job.cancelled());
            if (!unpacked) throw PlatformException("ArchiveRefused", archive + ": no longer an archive");
            // Its packages are found anew in the new copy: the walks read that one.
            PackageRequirements packages = packageRequirementsUnder(unpacked->folder(), lastPathComponent(archive));
            job.post([this, archive, unpacked, packages = std::move(packages)]() mutable {
              const std::optional<std::string> before = archives_.folderOf(archive);
              if (!before) return;  // let go meanwhile
              keepPackageRequirements(archives_.keep(archive, unpacked), std::move(packages), *before);
            });
          } catch (const UnpackCancelled&) {
            throw WalkCancelled();
          } catch (...) {
            const std::string message =
                displayText(archive) + ": " + describeFailureOf(archive, std::current_exception());
            job.post([batch, message] { batch->failures.push_back(message); });
          }
        }
      },
      [then = std::move(then)](bool cancelled) {
        if (!cancelled) then();
      });
}

std::optional<std::string> InspectionCoordinator::systemRoot() const { return obrelle::systemRoot(); }

// Every listed file was judged against the old root; the files themselves are cached, so
// walking them again costs little.
void InspectionCoordinator::setSystemRoot(const std::optional<std::string>& root) {
  // A folder that is no system root would make every system library missing; the choice
  // before it stays.
  if (const std::optional<std::string> refusal = root ? systemRootRefusal(*root) : std::nullopt) {
    emit failed(*refusal);
    return;
  }
  keepSystemRoot(root);
  emit systemRootChanged();
  const std::optional<std::string> now = systemRoot();
  const QString message =
      now ? tr("System libraries are checked against %1").arg(QString::fromStdString(displayText(*now)))
          : tr("System libraries that are not on this machine are not checked");
  reinspectAll(message);
}

void InspectionCoordinator::setSignaturesChecked(bool checked) {
  if (checked == signaturesChecked()) return;
  keepSignaturesChecked(checked);
  reinspectAll(checked ? tr("Code signatures are checked") : tr("Code signatures are not checked"));
}

void InspectionCoordinator::setArchitecture(const std::optional<std::string>& architecture) {
  if (architecture == architecture_) return;
  architecture_ = architecture;
  reinspectAll(architecture ? tr("Only the %1 slices are checked, as a process of that architecture loads them")
                                  .arg(QString::fromStdString(displayText(*architecture)))
                            : tr("Every architecture of each program is checked"));
}

void InspectionCoordinator::setNotarizationChecked(bool checked) {
  if (checked == notarizationChecked()) return;
  keepNotarizationChecked(checked);
  reinspectAll(checked ? tr("Every file is checked for notarization")
                       : tr("Files are checked for notarization when Developer ID signed"));
}

// Every listed file again, under settings that changed; the files themselves are cached.
void InspectionCoordinator::reinspectAll(const QString& message) {
  emit statusMessage(message);
  if (files_.paths().empty()) return;
  auto failures = std::make_shared<std::vector<std::string>>();
  inspectEach(
      files_.paths(), {},
      [this](const std::string& path, ShownWalkRef result) { storeIfListed(path, std::move(result)); },
      [failures](const std::string& path, const std::string& failure) {
        failures->push_back(displayText(path) + ": " + failure);
      },
      [this, failures, message](bool) {
        emit reinspected();
        if (failures->empty())
          emit statusMessage(message);
        else
          emit failed("Could not inspect " + componentsJoinedByString(*failures, "; "));
      });
}

}  // namespace obrelle
