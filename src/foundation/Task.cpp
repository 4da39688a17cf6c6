#include "foundation/Task.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/Exception.h"
#include "foundation/TerminationSignals.h"

extern char** environ;

namespace obrelle {

namespace {

using Clock = std::chrono::steady_clock;

// How long a run that can be cancelled waits at most before it looks at its flag again.
constexpr std::chrono::milliseconds kCancellationCheck(50);

thread_local const std::atomic<bool>* tCancellation = nullptr;

bool cancellationRequested() { return tCancellation != nullptr && tCancellation->load(std::memory_order_relaxed); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

[[noreturn]] void raiseLaunchFailure(const std::string& program, int error) {
  throw PlatformException("NSInvalidArgumentException", "could not start " + program + ": " + std::strerror(error));
}

#if !defined(__linux__)
// Where a pipe cannot be made close-on-exec at once, it is made so under this lock, which
// every spawn takes: no child of ours starts while an end is still inheritable.
std::mutex& spawnLock() {
  static std::mutex lock;
  return lock;
}
#endif

// Neither end may leak into this or any other child, also one that another thread starts
// meanwhile: the reader would not see the end before that child's.
int makeCloseOnExecPipe(int fds[2]) {
#if defined(__linux__)
  return pipe2(fds, O_CLOEXEC);
#else
  std::lock_guard<std::mutex> guard(spawnLock());
  if (pipe(fds) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    if (fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
      const int error = errno;
      close(fds[0]);
      close(fds[1]);
      errno = error;
      return -1;
    }
  }
  return 0;
#endif
}

pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, int outputFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 2);

  // A group of its own, so a child that is out of time is ended with everything it started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  int flags = POSIX_SPAWN_SETPGROUP;
#if defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
  // The child keeps only the three descriptors set up above, whatever else is open.
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
  // The signal mask from before a program blocked the signals that end it, for a thread of its
  // own to take them (foundation/TerminationSignals.h): they end the child as they did.
  if (const sigset_t* mask = signalMaskForChildren()) {
    flags |= POSIX_SPAWN_SETSIGMASK;
    posix_spawnattr_setsigmask(&attributes, mask);
  }
  posix_spawnattr_setflags(&attributes, static_cast<short>(flags));
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
#if !defined(__linux__)
  std::lock_guard<std::mutex> guard(spawnLock());
#endif
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) raiseLaunchFailure(program, error);
  return pid;
}

// Waits for the child's end until the deadline, or until the run is cancelled; false when it
// is still running then. A tool that closes its output and goes on running must not hold its
// caller either.
bool exitedBy(pid_t pid, Clock::time_point deadline, int& exitStatus) {
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid && WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
    if (ended == pid || (ended < 0 && errno != EINTR)) return true;
    if (Clock::now() >= deadline || cancellationRequested()) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
}

// Collects the exit status of a child that was just killed, so no zombie is left.
void reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Task::CancellationScope::CancellationScope(const std::atomic<bool>* flag) : previous_(tCancellation) {
  if (flag != nullptr) tCancellation = flag;
}

Task::CancellationScope::~CancellationScope() { tCancellation = previous_; }

const std::atomic<bool>* Task::currentCancellationFlag() { return tCancellation; }

TaskResult Task::run(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeLimit) {
  // posix_spawn reports a missing program only after a fork on some systems; ask first so
  // the failure names the reason.
  if (access(program.c_str(), X_OK) != 0) raiseLaunchFailure(program, errno);
  if (cancellationRequested()) throw TaskCancelled();

  int fds[2];
  if (makeCloseOnExecPipe(fds) != 0) raiseLaunchFailure(program, errno);
  FileDescriptor readEnd(fds[0]);
  FileDescriptor writeEnd(fds[1]);

  const pid_t pid = spawn(program, arguments, writeEnd.get());
  writeEnd.reset();

  TaskResult result;
  const auto deadline = Clock::now() + timeLimit;
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      break;
    }
    if (cancellationRequested()) break;
    long long wait = std::min<long long>(left.count(), 1000 * 60 * 60);
    if (tCancellation != nullptr) wait = std::min<long long>(wait, kCancellationCheck.count());
    pollfd ready{readEnd.get(), POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(wait));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;  // the deadline is checked at the top
    const ssize_t n = read(readEnd.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    const auto count = std::min(static_cast<std::size_t>(n), kOutputLimit - result.output.size());
    result.output.insert(result.output.end(), buffer, buffer + count);
    if (result.output.size() >= kOutputLimit) {
      result.truncated = true;
      break;
    }
  }

  // A child that ended has been collected and its process ID may already be another's, so
  // only a child that did not end is killed.
  bool ended = false;
  if (!result.timedOut && !result.truncated && !cancellationRequested()) {
    ended = exitedBy(pid, deadline, result.exitStatus);
    if (!ended && !cancellationRequested()) result.timedOut = true;
  }
  if (!ended) {
    kill(-pid, SIGKILL);
    reap(pid);
    if (!result.timedOut && !result.truncated) throw TaskCancelled();
  }
  return result;
}

}  // namespace obrelle
