#include "app/InspectionQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>

#include "analysis/Walk.h"

namespace obrelle {

void InspectionQueue::Job::setProgress(std::size_t done, std::size_t waiting) {
  queue_.done_.store(done, std::memory_order_relaxed);
  queue_.namesWaiting_.store(waiting, std::memory_order_relaxed);
}

void InspectionQueue::Job::post(std::function<void()> f) {
  QMetaObject::invokeMethod(&queue_, std::move(f), Qt::QueuedConnection);
}

InspectionQueue::InspectionQueue(QObject* parent) : QObject(parent) {}

InspectionQueue::~InspectionQueue() { shutDown(); }

InspectionQueue::Id InspectionQueue::enqueue(Work work, Finished finished) {
  const Id id = nextId_++;
  auto entry = std::make_shared<Entry>();
  entry->job.reset(new Job(*this, id));
  entry->work = std::move(work);
  entry->finished = std::move(finished);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return id;
    waiting_.push_back(std::move(entry));
    if (!thread_.joinable()) thread_ = std::thread([this] { runJobs(); });
  }
  wake_.notify_one();
  if (++unfinished_ == 1) emit busyChanged(true);
  return id;
}

void InspectionQueue::cancel(Id id) {
  std::shared_ptr<Entry> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_ && running_->job->id_ == id) running_->job->cancelled_ = true;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
      if ((*it)->job->id_ == id) {
        dropped = *it;
        waiting_.erase(it);
        break;
      }
  }
  // Told later, as a job that ran would be, so callers see one order of events.
  if (dropped)
    QMetaObject::invokeMethod(
        this, [this, dropped] { tellFinished(dropped, true); }, Qt::QueuedConnection);
}

void InspectionQueue::cancelAll() {
  std::deque<std::shared_ptr<Entry>> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_) running_->job->cancelled_ = true;
    dropped.swap(waiting_);
  }
  for (const auto& entry : dropped)
    QMetaObject::invokeMethod(
        this, [this, entry] { tellFinished(entry, true); }, Qt::QueuedConnection);
}

void InspectionQueue::shutDown() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    waiting_.clear();
    if (running_) running_->job->cancelled_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

InspectionQueue::Progress InspectionQueue::progress() const {
  return {done_.load(std::memory_order_relaxed), namesWaiting_.load(std::memory_order_relaxed)};
}

void InspectionQueue::runJobs() {
  for (;;) {
    std::shared_ptr<Entry> entry;
    {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      entry = std::move(waiting_.front());
      waiting_.pop_front();
      running_ = entry;
    }
    done_ = 0;
    namesWaiting_ = 0;
    bool cancelled = false;
    try {
      entry->work(*entry->job);
    } catch (const WalkCancelled&) {
      cancelled = true;
    } catch (const std::exception& e) {
      // The work hands its own failures back; one that escapes it is still no reason to end
      // the thread, and the window's thread may not be touched from here.
      std::fprintf(stderr, "obrelle: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "obrelle: unknown exception in an inspection\n");
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      running_.reset();
      cancelled = cancelled || entry->job->cancelled_;
      if (stopping_) return;
    }
    entry->job->post([this, entry, cancelled] { tellFinished(entry, cancelled); });
  }
}

void InspectionQueue::tellFinished(const std::shared_ptr<Entry>& entry, bool cancelled) {
  if (entry->finished) entry->finished(cancelled);
  if (--unfinished_ == 0) emit busyChanged(false);
}

}  // namespace obrelle
