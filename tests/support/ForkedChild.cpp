/*
 * Forks a child that runs a given body and exits with its result, with one-byte messages over a
 * socket pair between parent and child and the exit code collected by Wait.
 */
#include "tests/support/ForkedChild.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace nvxtest {
namespace {

void SendByte(int fd, char message) {
  while (send(fd, &message, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

// 0 stands for a closed peer or an error, so it cannot serve as a message.
char ReceiveByte(int fd) {
  char message = 0;
  ssize_t n;
  do n = recv(fd, &message, 1, 0);
  while (n < 0 && errno == EINTR);
  return n == 1 ? message : 0;
}

} // namespace

void ChildChannel::Send(char message) { SendByte(fd_, message); }

char ChildChannel::Receive() { return ReceiveByte(fd_); }

ForkedChild::ForkedChild(const std::function<int(ChildChannel&)>& body) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  // What the test has buffered for its own output (the test framework's
  // lines, when the output is a file) must not be written again by the child.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // Stays the exit code when the body throws.
    int result = 99;
    try {
      ChildChannel channel(fds[1]);
      result = body(channel);
    } catch (...) {
    }
    _exit(result);
  }
  // Without this close the parent would hold the child's end open itself, and Receive would not
  // see the child's exit.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  fd_ = fds[0];
}

ForkedChild::~ForkedChild() { Wait(); }

void ForkedChild::Send(char message) {
  if (fd_ >= 0) SendByte(fd_, message);
}

char ForkedChild::Receive() { return fd_ >= 0 ? ReceiveByte(fd_) : 0; }

int ForkedChild::Wait() {
  // Closing first lets a child blocked in Receive get 0 and finish, where waitpid could otherwise
  // wait without end.
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (pid_ > 0) {
    int status = 0;
    pid_t reaped;
    do reaped = waitpid(pid_, &status, 0);
    while (reaped < 0 && errno == EINTR);
    pid_ = -1;
    exitCode_ = reaped > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return exitCode_;
}

} // namespace nvxtest
