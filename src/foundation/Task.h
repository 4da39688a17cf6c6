// A child process whose standard output and standard error go into one pipe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace obrelle {

struct TaskResult {
  std::vector<std::uint8_t> output;  // both streams, in the order the child wrote them
  bool timedOut = false;             // the time limit passed and the child was ended
  bool truncated = false;            // the output reached the size limit and the child was ended
  int exitStatus = -1;               // the status the child exited with; -1 when it was ended or killed
};

// A run given up because its thread's cancellation flag was set (see Task::CancellationScope).
// The child and everything it started were killed and collected first.
class TaskCancelled : public std::runtime_error {
 public:
  TaskCancelled() : std::runtime_error("cancelled") {}
};

class Task {
 public:
  Task() = delete;

  // For its lifetime, every run on the constructing thread watches flag: once it is true the
  // child is killed with its process group and the run raises TaskCancelled. The flag is
  // per thread so that the work that owns it decides, and a run elsewhere is never touched;
  // a null flag leaves an outer scope's flag in force.
  class CancellationScope {
   public:
    explicit CancellationScope(const std::atomic<bool>* flag);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

   private:
    const std::atomic<bool>* previous_;
  };

  // The flag in force on this thread, for work that this thread hands to others, which put it
  // in force on theirs with a scope of their own; null when there is none.
  static const std::atomic<bool>* currentCancellationFlag();

  // More output than any listing of a real file; a tool that writes without end is cut here.
  static constexpr std::size_t kOutputLimit = 256u << 20;

  // Runs program with arguments (an argument vector, never a shell), inheriting the
  // environment and working folder, with standard input from /dev/null. Reads until the
  // child closes the pipe, then waits for it to end. When the time limit passes first, in
  // the reading or in the wait, the child and everything it started are killed and what was
  // read is the result.
  // Raises PlatformException("NSInvalidArgumentException") when the program cannot be started,
  // with the program's path and the reason in its text, and TaskCancelled when the thread's
  // cancellation flag is set before the child ends (it is checked at least every 50 ms).
  static TaskResult run(const std::string& program, const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeLimit);
};

}  // namespace obrelle
