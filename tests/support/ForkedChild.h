#pragma once
// A second process for tests of what processes share (locks, share modes): the
// test forks a child that runs a function and talks with the test through a
// socket pair, one message byte at a time, so that each side waits on the other
// instead of sleeping.
//
// Fork early in the test, before threads exist. The child leaves with _exit, so
// no destructor, atexit handler or leak check of the test runs in it; it must not
// use the test framework's assertions but report through its exit code or
// messages. If the test ends early, the child sees the end of its input (Receive
// gives 0) and the destructor reaps it.

#include <sys/types.h>

#include <functional>

namespace nvxtest {

class ChildChannel {
public:
  explicit ChildChannel(int fd) : fd_(fd) {}
  void Send(char message);
  // The next message; 0 when the test has closed its end.
  char Receive();

private:
  int fd_;
};

class ForkedChild {
public:
  // Forks; the child runs body and leaves with its result as exit code (99 when
  // it throws).
  explicit ForkedChild(const std::function<int(ChildChannel&)>& body);
  ~ForkedChild();
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  bool Started() const { return pid_ > 0; }
  void Send(char message);
  // The child's next message; 0 when it has gone.
  char Receive();
  // Closes the channel, waits for the child and returns its exit code (-1 when
  // it was killed by a signal or could not be waited for).
  int Wait();

private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int exitCode_ = -1;
};

} // namespace nvxtest
