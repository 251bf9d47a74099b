#include "platform/CommandLine.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/ProgramPath.h"

namespace platform {

namespace {

// The arguments after the program's name, read once from the process's own
// record of its command line (NUL-separated), so that no entry point has to
// hand them over.
const std::vector<std::string>& Arguments() {
  static const std::vector<std::string> arguments = [] {
    std::vector<std::string> result;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      result.emplace_back(all, start, end - start);
      start = end + 1;
    }
    if (!result.empty()) result.erase(result.begin());
    return result;
  }();
  return arguments;
}

} // namespace

std::string CommandLineParameter(long long Number) {
  if (Number == 0) return ProgramFile();
  const std::vector<std::string>& arguments = Arguments();
  if (Number < 0 || static_cast<unsigned long long>(Number) > arguments.size()) return {};
  return arguments[static_cast<size_t>(Number - 1)];
}

} // namespace platform
