// The progress of a long run, on stderr when it is a terminal: how many files were inspected
// of those found, and the folder being looked at.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace obrelle::report {

class RunProgress {
 public:
  // shown: stderr is a terminal and --quiet was not given. Nothing is drawn before delay.
  explicit RunProgress(bool shown, std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
  ~RunProgress() { clear(); }

  // done of found files inspected, while in folder.
  void update(std::size_t done, std::size_t found, const std::string& folder);
  // Takes the line away, so that a message or the end of the run starts on a clean line.
  void clear();

 private:
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  std::chrono::milliseconds delay_;
};

}  // namespace obrelle::report
