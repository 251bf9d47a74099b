/*
 * Forks, runs the work in the child and carries its result back over a pipe as one tagged byte
 * string. The child writes its answer and exits; the parent reads to end of file, reaps the child,
 * then decodes. Both sides are the same program, so the doubles can travel as raw bytes.
 */
#include "bench/BenchChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace nvxbench {

namespace {

// The child's answer on the pipe: "R" and the numbers' bytes, or "E" and a message.
void WriteAll(int Fd, const std::string& Bytes) {
  size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = write(Fd, Bytes.data() + done, Bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::string ReadAll(int Fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(Fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(chunk, size_t(n));
  }
}

[[noreturn]] void RunChild(int Fd, const std::function<std::vector<double>()>& Work) {
  std::string answer;
  try {
    const std::vector<double> numbers = Work();
    answer = "R" + std::string(reinterpret_cast<const char*>(numbers.data()), numbers.size() * sizeof(double));
  } catch (const std::exception& error) {
    answer = std::string("E") + error.what();
  } catch (...) {
    answer = "Ean exception of unknown type";
  }
  WriteAll(Fd, answer);
  close(Fd);
  _exit(0);
}

} // namespace

std::vector<double> RunInChildProcess(const std::function<std::vector<double>()>& Work) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("cannot make a pipe to a child process");
  std::fflush(nullptr); // nothing buffered is written twice
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error("cannot start a child process");
  }
  if (child == 0) {
    close(fds[0]);
    RunChild(fds[1], Work);
  }
  // The parent's copy of the write end must be closed first, or ReadAll would never see end of
  // file.
  close(fds[1]);
  // Read before waiting: an answer larger than the pipe holds blocks the child's write, and
  // waitpid would then never return.
  const std::string answer = ReadAll(fds[0]);
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (answer.empty() || !WIFEXITED(status))
    throw std::runtime_error("the child process died" +
                             (WIFSIGNALED(status) ? " of signal " + std::to_string(WTERMSIG(status)) : std::string()));
  if (answer[0] != 'R') throw std::runtime_error(answer.substr(1));
  // An answer of 25 bytes is the tag and three doubles; they are copied out because the bytes
  // behind the tag need not be aligned.
  std::vector<double> numbers((answer.size() - 1) / sizeof(double));
  std::memcpy(numbers.data(), answer.data() + 1, numbers.size() * sizeof(double));
  return numbers;
}

} // namespace nvxbench
