#pragma once
// Starting another program directly with an argument list (never through a
// shell: every argument reaches the program as it is), and waiting for it.
//
// A program name without "/" is looked up on PATH. The child gets the
// parent's environment, no file descriptors beyond 0-2, the default signal
// dispositions and an empty signal mask. Waiting can hand the time to a pump
// (the user interface's event processing) between checks; the wait itself
// blocks on the child's end, it does not poll on a timer of its own.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

class TChildProcess {
public:
  // Starts Program with Arguments (argv[1] on; argv[0] is Program). Nothing
  // when it cannot be started; Error then holds the errno value.
  static std::optional<TChildProcess> Spawn(const std::string& Program, const std::vector<std::string>& Arguments,
                                            int& Error);

  TChildProcess(TChildProcess&& Other) noexcept;
  TChildProcess& operator=(TChildProcess&&) = delete;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  // A child neither waited for nor detached is detached here.
  ~TChildProcess();

  pid_t Id() const noexcept { return pid_; }

  // Blocks until the child has ended: its exit status (128 + signal number
  // when a signal ended it).
  int Wait();
  // Waits for the child's end, calling Pump about every SliceMs while it
  // runs: the exit status as Wait gives it.
  int WaitPumping(const std::function<void()>& Pump, int SliceMs = 20);
  // Leaves the child to run on its own; its end is collected in the
  // background, so that it leaves no zombie.
  void Detach();

private:
  explicit TChildProcess(pid_t Pid) noexcept : pid_(Pid) {}
  int Reap(int Options, bool& Ended);

  pid_t pid_ = -1;
};

} // namespace platform
