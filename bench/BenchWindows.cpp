/*
 * Runs Qt without a display and reduces timed steps to two figures.
 */
#include "bench/BenchWindows.h"

#include <algorithm>
#include <chrono>

#include <QApplication>

namespace nvxbench {

OffscreenApplication::OffscreenApplication() {
  // Must precede the QApplication, which picks its platform while being constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  app_ = std::make_unique<QApplication>(argc_, argv_.data());
}

OffscreenApplication::~OffscreenApplication() = default;

StepTimes StepTimesOf(std::vector<double> StepMs) {
  if (StepMs.empty()) return {};
  std::sort(StepMs.begin(), StepMs.end());
  // For 200 sorted steps these are entries 100 and 198.
  return {StepMs[StepMs.size() / 2], StepMs[std::min(StepMs.size() - 1, StepMs.size() * 99 / 100)]};
}

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace nvxbench
