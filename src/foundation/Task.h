// A child process whose standard output and standard error go into one pipe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace obrelle {

struct TaskResult {
  std::vector<std::uint8_t> output;  // both streams, in the order the child wrote them
  bool timedOut = false;             // the time limit passed and the child was ended
  bool truncated = false;            // the output reached the size limit and the child was ended
};

class Task {
 public:
  Task() = delete;

  // More output than any listing of a real file; a tool that writes without end is cut here.
  static constexpr std::size_t kOutputLimit = 256u << 20;

  // Runs program with arguments (an argument vector, never a shell), inheriting the
  // environment and working folder, with standard input from /dev/null. Reads until the
  // child closes the pipe, then waits for it to end. When the time limit passes first, in
  // the reading or in the wait, the child and everything it started are killed and what was
  // read is the result.
  // Raises PlatformException("NSInvalidArgumentException") when the program cannot be started,
  // with the program's path and the reason in its text.
  static TaskResult run(const std::string& program, const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeLimit);
};

}  // namespace obrelle
