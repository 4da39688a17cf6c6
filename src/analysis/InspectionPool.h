// Inspections run ahead of the walk: while the walk goes through its files one by one, in its
// own order, threads inspect the files it has queued, so that each is in the file info cache
// when the walk reaches it. The walk's result does not depend on the threads.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace obrelle {

class InspectionPool {
 public:
  // threads below 2 make no threads: every piece of work then runs when it is waited for.
  explicit InspectionPool(unsigned threads);
  // Drops the work not begun and waits for the work under way.
  ~InspectionPool();
  InspectionPool(const InspectionPool&) = delete;
  InspectionPool& operator=(const InspectionPool&) = delete;

  // Queues work under key, once per key. The last queued is begun first, as the walk takes
  // its last queued name first. work must not throw.
  void prefetch(const std::string& key, std::function<void()> work);
  // Returns when the work under key is done: runs it here when no thread has begun it.
  void waitFor(const std::string& key);

  // The pool size for "as many as the machine has cores".
  static unsigned machineThreads();

 private:
  void work();

  std::mutex lock_;
  // Two signals, so that a finished piece wakes only the walk waiting for it and a queued
  // piece one idle thread: with one, every finish woke every idle thread of a machine with
  // many cores, and they spent more time waking than the walk spent inspecting.
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::size_t waiting_ = 0;  // walks waiting in waitFor
  // In the order queued; each also found by its key, since the walk waits for thousands.
  std::list<std::pair<std::string, std::function<void()>>> pending_;
  std::unordered_map<std::string, std::list<std::pair<std::string, std::function<void()>>>::iterator> pendingByKey_;
  std::set<std::string> submitted_;
  std::set<std::string> running_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace obrelle
