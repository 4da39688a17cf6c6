// The inspection thread: runs the window's walks one at a time, in the order they were asked
// for, off the window's thread, and hands what they find back to it.
//
// The walk code is not made for several walks at once (beyond the file info cache's lock),
// so there is one thread and a queue. Everything a job's work hands back goes through
// Job::post, which runs it later on the window's thread; the work itself touches nothing of
// the window.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace obrelle {

class InspectionQueue : public QObject {
  Q_OBJECT

 public:
  using Id = std::uint64_t;

  // What a job's work sees, on the inspection thread.
  class Job {
   public:
    // True once the job is cancelled; a walk given it ends with WalkCancelled.
    const std::atomic<bool>& cancelled() const { return cancelled_; }
    // For the progress bar: files inspected in this job so far, and names still waiting.
    void setProgress(std::size_t done, std::size_t waiting);
    // Runs f on the window's thread, after everything posted before it and before the job's
    // end is told. Not run when the queue is shut down first.
    void post(std::function<void()> f);

   private:
    friend class InspectionQueue;
    Job(InspectionQueue& queue, Id id) : queue_(queue), id_(id) {}
    InspectionQueue& queue_;
    const Id id_;
    std::atomic<bool> cancelled_ = false;
  };

  using Work = std::function<void(Job&)>;
  // Told on the window's thread when a job's work has returned (cancelled: it was cancelled
  // before or while it ran, or ended with WalkCancelled).
  using Finished = std::function<void(bool cancelled)>;

  explicit InspectionQueue(QObject* parent = nullptr);
  ~InspectionQueue() override;

  // Window's thread only, for the whole interface below.
  Id enqueue(Work work, Finished finished);
  // A waiting job is dropped, a running one is asked to end; either is told as cancelled.
  void cancel(Id id);
  void cancelAll();
  // Cancels everything and waits for the running work to return. Nothing posted is run
  // after this, and nothing can be queued.
  void shutDown();

  // Jobs queued or running, whose end has not been told yet.
  bool isBusy() const { return unfinished_ > 0; }
  struct Progress {
    std::size_t done = 0;
    std::size_t waiting = 0;
  };
  Progress progress() const;

 signals:
  // Busy from the first job queued until the end of the last is told.
  void busyChanged(bool busy);

 private:
  struct Entry {
    std::unique_ptr<Job> job;
    Work work;
    Finished finished;
  };

  void runJobs();
  void tellFinished(const std::shared_ptr<Entry>& entry, bool cancelled);

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Entry>> waiting_;
  std::shared_ptr<Entry> running_;
  bool stopping_ = false;
  std::thread thread_;

  std::atomic<std::size_t> done_ = 0;
  std::atomic<std::size_t> namesWaiting_ = 0;

  Id nextId_ = 1;
  int unfinished_ = 0;
};

}  // namespace obrelle
