#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "foundation/Exception.h"
#include "foundation/Task.h"
#include "support/MachOFixtures.h"

namespace obrelle {
namespace {

using namespace std::chrono_literals;

std::string text(const TaskResult& r) { return std::string(r.output.begin(), r.output.end()); }

TEST(Task, BothStreamsGoIntoOnePipeInOrder) {
  const TaskResult r = Task::run("/bin/sh", {"-c", "echo out; echo err >&2; echo out2"}, 60s);
  EXPECT_EQ(text(r), "out\nerr\nout2\n");
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitStatus, 0);
}

TEST(Task, TheExitStatusIsKept) { EXPECT_EQ(Task::run("/bin/sh", {"-c", "echo failing; exit 3"}, 60s).exitStatus, 3); }

TEST(Task, ArgumentsReachTheProgramUnchanged) {
  const TaskResult r = Task::run("/bin/echo", {"a b", "$HOME", ";", "*"}, 60s);
  EXPECT_EQ(text(r), "a b $HOME ; *\n");
}

TEST(Task, StandardInputIsEmpty) {
  const TaskResult r = Task::run("/bin/cat", {}, 60s);
  EXPECT_EQ(text(r), "");
  EXPECT_FALSE(r.timedOut);
}

TEST(Task, AProgramThatCannotStartRaisesWithItsPathAndReason) {
  const auto dir = testing::scratchDirectory("TaskCannotStart");
  const std::string notExecutable = (dir / "otool").string();
  std::ofstream(notExecutable) << "#!/bin/sh\n";
  std::filesystem::permissions(notExecutable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string garbage = (dir / "garbage").string();
  std::ofstream(garbage) << "not a program";
  std::filesystem::permissions(garbage, std::filesystem::perms::owner_all);
  const struct {
    std::string program;
    std::string reason;
  } cases[] = {
      {"/nonexistent/otool", "could not start /nonexistent/otool: No such file or directory"},
      {notExecutable, "could not start " + notExecutable + ": Permission denied"},
      {garbage, "could not start " + garbage + ": Exec format error"},
  };
  for (const auto& c : cases) {
    try {
      Task::run(c.program, {"-h", "/bin/ls"}, 60s);
      ADD_FAILURE() << c.program;
    } catch (const PlatformException& e) {
      EXPECT_EQ(e.name(), "NSInvalidArgumentException");
      EXPECT_EQ(e.reason(), c.reason);
    }
  }
}

TEST(Task, AProgramOutOfTimeIsEndedWithWhatItStartedAndItsOutputKept) {
  // The shell's own child holds the pipe open too; ending only the shell would not do.
  // The limit leaves a loaded machine time to print the first line.
  const TaskResult r = Task::run("/bin/sh", {"-c", "echo partial; sleep 600; echo never"}, 2s);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(text(r), "partial\n");
  EXPECT_EQ(r.exitStatus, -1);
}

TEST(Task, AProgramThatClosesItsOutputAndGoesOnRunningIsEndedAtTheLimit) {
  const TaskResult r = Task::run("/bin/sh", {"-c", "echo done; exec >&- 2>&-; sleep 600"}, 2s);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(text(r), "done\n");
}

// The pid the child shell wrote into its marker file, once it has written it.
pid_t pidInMarker(const std::filesystem::path& marker) {
  std::ifstream in(marker);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

TEST(Task, ACancelledRunEndsTheChildWithWhatItStartedAndRaises) {
  const auto dir = testing::scratchDirectory("TaskCancelled");
  const auto marker = dir / "started";
  std::atomic<bool> cancelled = false;
  // The flag turns once the child has started its own child, whatever the machine's load.
  std::thread canceller([&] {
    while (pidInMarker(marker) == 0) std::this_thread::sleep_for(5ms);
    cancelled = true;
  });
  const Task::CancellationScope scope(&cancelled);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(Task::run("/bin/sh", {"-c", "sleep 600 & echo $! > '" + marker.string() + "'; wait"}, 600s),
               TaskCancelled);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  // The shell's own child was in the group that was killed.
  const pid_t grandchild = pidInMarker(marker);
  ASSERT_GT(grandchild, 0);
  for (int i = 0; i < 200 && kill(grandchild, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_NE(kill(grandchild, 0), 0);
}

TEST(Task, AFlagSetBeforehandStartsNothingAndTheScopeEndsWithItsBlock) {
  const auto dir = testing::scratchDirectory("TaskCancelledBeforehand");
  const auto witness = dir / "ran";
  std::atomic<bool> cancelled = true;
  {
    const Task::CancellationScope scope(&cancelled);
    const Task::CancellationScope inner(nullptr);  // keeps the outer flag
    EXPECT_THROW(Task::run("/bin/sh", {"-c", "touch '" + witness.string() + "'"}, 60s), TaskCancelled);
  }
  EXPECT_FALSE(std::filesystem::exists(witness));
  EXPECT_EQ(text(Task::run("/bin/echo", {"after"}, 60s)), "after\n");
}

// The pipes this process has open, by the kernel's name for each ("pipe:[1234]").
std::set<std::string> openPipes() {
  std::set<std::string> pipes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.rfind("pipe:", 0) == 0) pipes.insert(target);
  }
  return pipes;
}

// A child that kept another run's pipe would hold that run's reader past its own child's end.
TEST(Task, AChildNeverInheritsThePipeOfAnotherThreadsRun) {
  if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd to list descriptors with";
  const auto dir = testing::scratchDirectory("TaskPipesNotInherited");
  const std::string started = (dir / "started").string();
  const std::string go = (dir / "go").string();
  const auto before = openPipes();
  TaskResult held;
  std::thread holder([&] {
    held =
        Task::run("/bin/sh",
                  {"-c", "touch '" + started + "'; while [ ! -e '" + go + "' ]; do sleep 0.01; done; echo held"}, 600s);
  });
  while (!std::filesystem::exists(started)) std::this_thread::sleep_for(5ms);
  std::set<std::string> heldPipes;
  for (const auto& pipe : openPipes())
    if (before.count(pipe) == 0) heldPipes.insert(pipe);

  // The shell lists what it was started with, before it opens anything of its own.
  const TaskResult listing = Task::run("/bin/sh", {"-c", "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done"}, 60s);
  std::ofstream(go).flush();
  holder.join();

  ASSERT_FALSE(heldPipes.empty());
  const std::string inherited = text(listing);
  for (const auto& pipe : heldPipes) EXPECT_EQ(inherited.find(pipe), std::string::npos) << inherited;
  EXPECT_NE(inherited.find("/dev/null"), std::string::npos) << inherited;
  EXPECT_EQ(text(held), "held\n");
}

}  // namespace
}  // namespace obrelle
