#pragma once
// Outside tools run by tests: what a shell command printed.

#include <cstdio>
#include <optional>
#include <string>

namespace nvxtest {

// What a command printed on its standard output, or nothing when it could
// not be run or failed (its standard error then goes to the test's log).
inline std::optional<std::string> RunCommand(const std::string& Command) {
  FILE* pipe = ::popen(Command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return output;
}

} // namespace nvxtest
