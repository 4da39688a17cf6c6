#include "analysis/InspectionPool.h"

#include <algorithm>

namespace obrelle {

InspectionPool::InspectionPool(unsigned threads) {
  if (threads < 2) return;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

InspectionPool::~InspectionPool() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    pending_.clear();
    pendingByKey_.clear();
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

unsigned InspectionPool::machineThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void InspectionPool::prefetch(const std::string& key, std::function<void()> work) {
  if (threads_.empty()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_ || !submitted_.insert(key).second) return;
    pendingByKey_.emplace(key, pending_.emplace(pending_.end(), key, std::move(work)));
  }
  queued_.notify_one();
}

void InspectionPool::waitFor(const std::string& key) {
  std::function<void()> mine;
  {
    std::unique_lock<std::mutex> guard(lock_);
    if (const auto queued = pendingByKey_.find(key); queued != pendingByKey_.end()) {
      mine = std::move(queued->second->second);
      pending_.erase(queued->second);
      pendingByKey_.erase(queued);
    } else {
      ++waiting_;
      finished_.wait(guard, [&] { return running_.count(key) == 0; });
      --waiting_;
      return;
    }
  }
  mine();
}

void InspectionPool::work() {
  for (;;) {
    std::pair<std::string, std::function<void()>> next;
    {
      std::unique_lock<std::mutex> guard(lock_);
      queued_.wait(guard, [&] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      next = std::move(pending_.back());
      pendingByKey_.erase(next.first);
      pending_.pop_back();
      running_.insert(next.first);
    }
    next.second();
    bool someoneWaits = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      running_.erase(next.first);
      someoneWaits = waiting_ > 0;
    }
    if (someoneWaits) finished_.notify_all();
  }
}

}  // namespace obrelle
