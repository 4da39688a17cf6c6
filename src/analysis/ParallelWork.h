// Work on the files of a walk spread over as many threads as the walk itself used.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "analysis/Walk.h"

namespace obrelle {

// Calls work(i) once for each i below count, on up to settings.jobs threads (0: one per
// core), this one among them; each i goes to one thread. Stops handing out work once
// settings.cancelled is set, and then raises WalkCancelled.
template <typename Work>
void forEachInParallel(std::size_t count, const WalkSettings& settings, Work work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      if (settings.cancelled && *settings.cancelled) return;
      work(i);
    }
  };
  const std::size_t machine = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min<std::size_t>(settings.jobs == 0 ? machine : settings.jobs, count);
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
  run();
  for (std::thread& helper : helpers) helper.join();
  if (settings.cancelled && *settings.cancelled) throw WalkCancelled();
}

}  // namespace obrelle
