/*
 * Starts a child through posix_spawn and makes sure that its end is collected exactly once. The
 * state that matters is pid_: it is positive while this object still owes the child a waitpid, and
 * -1 afterwards. Wait and WaitPumping pay that debt through Reap, Detach hands it to a background
 * thread, and the destructor detaches whatever is left.
 */
#include "platform/Process.h"

#include <cerrno>
#include <csignal>
#include <thread>
#include <utility>

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/UniqueFd.h"

extern char** environ;

namespace platform {

namespace {

// Spawn attributes and file actions, released on every path.
class TSpawnSetup {
public:
  TSpawnSetup() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    // The mask and the default signals set above take effect only with these flags.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;

  const posix_spawnattr_t* Attributes() const noexcept { return &attributes_; }
  const posix_spawn_file_actions_t* Actions() const noexcept { return &actions_; }

private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

// Signal 9 gives 137, as shells report it; a status that is neither an exit nor a signal gives -1.
int ExitStatusOf(int Status) {
  if (WIFEXITED(Status)) return WEXITSTATUS(Status);
  if (WIFSIGNALED(Status)) return 128 + WTERMSIG(Status);
  return -1;
}

// A descriptor that becomes readable when the child ends; invalid where the
// kernel offers none.
UniqueFd ProcessFd(pid_t Pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, Pid, 0))); }

} // namespace

std::optional<TChildProcess> TChildProcess::Spawn(const std::string& Program, const std::vector<std::string>& Arguments,
                                                  int& Error) {
  Error = 0;
  if (Program.empty()) {
    Error = ENOENT;
    return std::nullopt;
  }
  std::vector<char*> argv;
  // Two more than the arguments: the program name in front and the closing null pointer that
  // posix_spawn requires.
  argv.reserve(Arguments.size() + 2);
  argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& argument : Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const TSpawnSetup setup;
  pid_t pid = -1;
  const bool searchPath = Program.find('/') == std::string::npos;
  // Both calls return the error number itself and do not report it through errno.
  Error = searchPath ? posix_spawnp(&pid, Program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ)
                     : posix_spawn(&pid, Program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ);
  if (Error != 0) return std::nullopt;
  return TChildProcess(pid);
}

// The source is left at -1, so its destructor does not detach a child that now belongs to the new
// object.
TChildProcess::TChildProcess(TChildProcess&& Other) noexcept : pid_(std::exchange(Other.pid_, -1)) {}

TChildProcess::~TChildProcess() {
  if (pid_ > 0) Detach();
}

// `Ended` tells a child still running under WNOHANG from one that exited with status 0, since both
// return 0. Once the child is collected, or waitpid fails, pid_ is cleared, because the system may
// give the number to another process.
int TChildProcess::Reap(int Options, bool& Ended) {
  Ended = false;
  int status = 0;
  pid_t result = 0;
  do {
    result = ::waitpid(pid_, &status, Options);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return 0;
  Ended = true;
  pid_ = -1;
  return result < 0 ? -1 : ExitStatusOf(status);
}

int TChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  bool ended = false;
  return Reap(0, ended);
}

int TChildProcess::WaitPumping(const std::function<void()>& Pump, int SliceMs) {
  if (pid_ <= 0) return -1;
  const UniqueFd ended = ProcessFd(pid_);
  for (;;) {
    bool done = false;
    // Checked before the pump, so a child that has already ended returns its status without a Pump
    // call.
    const int status = Reap(WNOHANG, done);
    if (done) return status;
    if (Pump) Pump();
    if (ended.Valid()) {
      pollfd entry{ended.Get(), POLLIN, 0};
      (void)::poll(&entry, 1, SliceMs);
    } else {
      // No process descriptor: the slice passes as a plain timed wait.
      (void)::poll(nullptr, 0, SliceMs);
    }
  }
}

void TChildProcess::Detach() {
  if (pid_ <= 0) return;
  // The thread gets its own copy of the number and never touches this object, which may be gone
  // before the child ends.
  const pid_t pid = std::exchange(pid_, -1);
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

} // namespace platform
