#include "platform/SoundSink.h"

#include <mutex>

namespace platform {

namespace {

struct InstalledSink {
  std::mutex Lock;
  std::unique_ptr<SoundSink> Sink = std::make_unique<NullSoundSink>();
};

InstalledSink& Installed() {
  static InstalledSink installed;
  return installed;
}

} // namespace

SoundSink& CurrentSoundSink() {
  InstalledSink& installed = Installed();
  const std::lock_guard<std::mutex> hold(installed.Lock);
  return *installed.Sink;
}

std::unique_ptr<SoundSink> SetSoundSink(std::unique_ptr<SoundSink> Sink) {
  InstalledSink& installed = Installed();
  const std::lock_guard<std::mutex> hold(installed.Lock);
  std::unique_ptr<SoundSink> previous = std::move(installed.Sink);
  installed.Sink = Sink != nullptr ? std::move(Sink) : std::make_unique<NullSoundSink>();
  return previous;
}

} // namespace platform
