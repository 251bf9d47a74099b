// A host that returns from main with its database still open (folder and
// single-file): the process ends within a bound, without a crash or a
// sanitizer report, and the session list has closed the database as
// CloseDatabase does: a row whose append returned is there, a transaction left
// running is undone. The host is tests/programs/ExitWithOpenDatabase.cpp, run
// as a child process in the test build and in the optimised one.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace {

// Far beyond what an end takes; a child still running then hangs.
constexpr std::chrono::seconds kBound{120};

struct ChildResult {
  bool Ended = false; // within the bound
  int ExitCode = -1;  // -1: killed by a signal
  std::string Output;
};

// Runs the host with Args, collecting its standard output, and waits for its
// end (or the bound) on the pipe and on a descriptor of the process.
ChildResult RunHost(const std::vector<std::string>& Args) {
  ChildResult result;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<std::string> all{NVX_EXIT_CHILD};
  all.insert(all.end(), Args.begin(), Args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, NVX_EXIT_CHILD, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return result;
  }
  const int processFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  bool outputOpen = true, exited = false;
  while (!exited) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{processFd, POLLIN, 0}, {outputOpen ? pipeFds[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) break;
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char chunk[256];
      const ssize_t got = read(pipeFds[0], chunk, sizeof chunk);
      if (got > 0) result.Output.append(chunk, static_cast<size_t>(got));
      else outputOpen = false;
    }
    exited = (fds[0].revents & POLLIN) != 0;
  }
  if (!exited) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // What the pipe still holds: its writer has gone.
  char buffer[256];
  for (ssize_t got; outputOpen && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    result.Output.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  if (processFd >= 0) close(processFd);
  result.Ended = exited;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(ProcessExitTest, AHostReturningWithItsDatabaseOpenEndsAndKeepsWhatACloseKeeps) {
  struct Case {
    const char* Name;
    const char* Kind;     // 0 folder, 1 single file
    const char* Location; // as opened
    const char* Mode;
    const char* Listed; // the rows a reopen finds: a row appended stays, a transaction's is undone
  };
  const Case cases[] = {
      {"folder, a row appended", "0", "", "append", "1\n2\n"},
      {"folder, a transaction left running", "0", "", "transaction", "1\n"},
      {"single file, a row appended", "1", ".nvxd", "append", "1\n2\n"},
      {"single file, a transaction left running", "1", ".nvxd", "transaction", "1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    nvxtest::TempDir dir;
    const std::string location = dir.File("Bank");
    const std::string opened = location + c.Location;
    ASSERT_EQ(RunHost({"create", c.Kind, location}).ExitCode, 0);
    const ChildResult first = RunHost({"append", opened, "1"});
    ASSERT_TRUE(first.Ended) << "the host hangs at its end";
    EXPECT_EQ(first.ExitCode, 0);
    EXPECT_EQ(first.Output, "appended 1\n");
    const ChildResult second = RunHost({c.Mode, opened, "2"});
    ASSERT_TRUE(second.Ended) << "the host hangs at its end";
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_EQ(second.Output, "appended 2\n");
    const ChildResult listed = RunHost({"list", opened});
    ASSERT_TRUE(listed.Ended);
    EXPECT_EQ(listed.ExitCode, 0);
    EXPECT_EQ(listed.Output, c.Listed);
  }
}

} // namespace
