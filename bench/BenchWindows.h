#pragma once
// What the window benchmarks share: an offscreen application for a child
// process and the statistics of timed steps.

#include <array>
#include <memory>
#include <vector>

class QApplication;

namespace nvxbench {

// The application object of a benchmark's child process, offscreen.
class OffscreenApplication {
public:
  OffscreenApplication();
  ~OffscreenApplication();
  OffscreenApplication(const OffscreenApplication&) = delete;
  OffscreenApplication& operator=(const OffscreenApplication&) = delete;

private:
  int argc_ = 1;
  char name_[10] = "nvx_bench";
  std::array<char*, 2> argv_{name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// The median and the 99th percentile of step times in milliseconds.
struct StepTimes {
  double MedianMs = 0;
  double P99Ms = 0;
};
StepTimes StepTimesOf(std::vector<double> StepMs);

// Seconds of a steady clock.
double NowSeconds();

} // namespace nvxbench
